#pragma once

// Files dropped on the window: clips for the page's slots, unless the drop brings a project.
#include <optional>
#include <string>
#include <vector>

namespace trevalo {

// The project a drop of `paths` opens: the first path, unchanged, when it names a project file
// (".trv" in any case). Nothing otherwise, and the files go to the page as clips.
std::optional<std::string> project_in_drop(const std::vector<std::string>& paths);

// What the user is asked before a dropped project replaces the board, naming its file:
// "Open show.trv as the show?".
std::string open_dropped_question(const std::string& path);

} // namespace trevalo
