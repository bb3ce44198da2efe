#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {

// Where the clip stored as `stored` may be now that its project sits at `project_path`: the
// project's folder joined with the stored path's last two components, then its last one. A show
// folder copied elsewhere keeps its clips beside the project, at the same place below it.
std::vector<std::string> moved_clip_candidates(const std::string& stored,
                                               const std::string& project_path);

// The first candidate (see moved_clip_candidates) that is a regular file; nothing when `stored`
// itself exists, when none is, or when there is no project path.
std::optional<std::string> find_moved_clip(const std::string& stored,
                                           const std::string& project_path);

// The files below `folder`, to `depth` folder levels beneath it, whose names are among `names`:
// name to path. Where a name is found more than once, the shallowest wins, and among equals the
// first in name order. Folder links are not followed, so a loop of links ends nothing.
std::map<std::string, std::string>
find_files_named(const std::string& folder, const std::vector<std::string>& names, int depth);

} // namespace trevalo
