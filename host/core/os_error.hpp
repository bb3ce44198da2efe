#pragma once

#include "result.hpp"

#include <cerrno>
#include <string>

namespace trevalo {

// The system's description of an errno value, as every error text of the host and the web
// process extension gives it: "No such file or directory". It reads as a sentence in what the
// page shows the user; the number would tell the user nothing. Always UTF-8.
std::string os_error_text(int error_number);

// The failure of the system call that just set errno.
inline Error last_os_error() {
  return Error{os_error_text(errno)};
}

} // namespace trevalo
