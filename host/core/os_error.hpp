#pragma once

#include <string>

namespace trevalo {

// The system's description of an errno value, as every error text of the host and the web
// process extension gives it: "No such file or directory (os error 2)". Always UTF-8.
std::string os_error_text(int error_number);

} // namespace trevalo
