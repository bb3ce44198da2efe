#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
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

// The calls that put bytes on the disk, apart so that a test can make them fail half-way.
struct DiskWriter {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd)> sync;
};
DiskWriter system_disk_writer();

// Creates the file or replaces its whole contents with exactly these bytes. A failure leaves an
// existing file as it was; a symbolic link is written through and kept.
IoResult<std::monostate> write_file_text(const std::string& path, const std::string& content);
IoResult<std::monostate> write_file_text(const std::string& path, const std::string& content,
                                         const DiskWriter& disk);

} // namespace trevalo
