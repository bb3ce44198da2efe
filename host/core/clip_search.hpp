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

// Where each clip stored as `stored[i]` is below `folder` (to `depth` folder levels beneath it):
// among the files of its name, the one whose path ends like the stored one for the most
// components, then the one nearer the folder. Two clips stored under different paths never get
// the same file, so `a/door.wav` and `b/door.wav` find `tree/a/door.wav` and `tree/b/door.wav`.
// Folder links are not followed, so a loop of links ends nothing.
std::vector<std::optional<std::string>>
locate_clip_files(const std::string& folder, const std::vector<std::string>& stored, int depth);

} // namespace trevalo
