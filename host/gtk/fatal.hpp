#pragma once

#include <string>

namespace trevalo::gtk {

inline constexpr int fatal_exit_status = 101;

// Writes the report to the standard error stream and ends the process with status 101.
[[noreturn]] void fatal(const std::string& report);

} // namespace trevalo::gtk
