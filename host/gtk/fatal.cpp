/*
 * Writes and flushes the report, then exits at once, skipping destructors and exit handlers.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace trevalo::gtk {

void fatal(const std::string& report) {
  std::fprintf(stderr, "trevalo: %s\n", report.c_str());
  std::fflush(stderr);
  std::_Exit(fatal_exit_status);
}

} // namespace trevalo::gtk
