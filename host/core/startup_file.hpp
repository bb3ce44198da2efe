#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trevalo {

// The process arguments after the program name, as the bytes they are: a file name need not be
// UTF-8, and the file it names is the one to open and to save back to.
std::vector<std::string> process_arguments(int argc, const char* const* argv);

// The first argument ending in ".trv" (exact case), unchanged; nothing when none does.
std::optional<std::string> find_startup_file(const std::vector<std::string>& arguments);

} // namespace trevalo
