#pragma once

#include <string>
#include <variant>

namespace trevalo {

// The one failure shape of the host core: the text the page receives, e.g. "No such file or
// directory".
struct Error {
  std::string text;
};

// A value or the reason there is none. Exceptions stay at the edges (the request entry point
// and the task runner), so the core's own functions report through this.
template <typename T> using Result = std::variant<T, Error>;

// The error a result holds, or null when it holds a value. Only for a result that outlives the
// pointer: a temporary's would dangle.
template <typename T> const Error* failure_of(const Result<T>& result) {
  return std::get_if<Error>(&result);
}
template <typename T> const Error* failure_of(const Result<T>&& result) = delete;

} // namespace trevalo
