#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace trevalo {

// A failure described the way the user sees it, e.g. "No such file or directory (os error 2)".
struct IoError {
  std::string message;
};

template <typename T> using IoResult = std::variant<T, IoError>;

std::string os_error_text(int error_number);

IoResult<std::vector<std::uint8_t>> read_file_bytes(const std::string& path);
// The whole file as text; fails with "stream did not contain valid UTF-8" for other bytes.
IoResult<std::string> read_file_text(const std::string& path);
// Creates the file or replaces its whole contents with exactly these bytes.
IoResult<std::monostate> write_file_text(const std::string& path, const std::string& content);

} // namespace trevalo
