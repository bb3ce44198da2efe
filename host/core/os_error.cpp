#include "os_error.hpp"

#include "utf8.hpp"

#include <system_error>

namespace trevalo {

std::string os_error_text(int error_number) {
  // A translated description need not be UTF-8, and every answer to the page must be.
  return to_utf8_lossy(std::system_category().message(error_number));
}

} // namespace trevalo
