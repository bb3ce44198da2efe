#pragma once

#include <string>
#include <variant>

namespace trevalo {

// The one failure shape of the host core: the text the page receives, e.g. "No such file or
// directory (os error 2)".
struct Error {
  std::string text;
};

// A value or the reason there is none. Exceptions stay at the edges (the request entry point
// and the task runner), so the core's own functions report through this.
template <typename T> using Result = std::variant<T, Error>;

} // namespace trevalo
