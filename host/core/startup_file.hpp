#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trevalo {

// The process arguments after the program name, each converted to UTF-8 text (lossily, so that
// an argument in another encoding never stops the host).
std::vector<std::string> arguments_as_text(int argc, const char* const* argv);

// The first argument ending in ".trv" (exact case), unchanged; nothing when none does.
std::optional<std::string> find_startup_file(const std::vector<std::string>& arguments);

} // namespace trevalo
