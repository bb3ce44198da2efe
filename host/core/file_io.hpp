#pragma once

#include "result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace trevalo {

std::string os_error_text(int error_number);

// The most a read takes into memory. An hour of 48 kHz 24-bit stereo WAV is about 1 GB, so a
// clip may have twice that; a project holds paths, keys and settings and stays far below its
// limit even with hundreds of slots.
inline constexpr std::uint64_t max_clip_bytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t max_text_bytes = std::uint64_t{16} << 20;

// A path the page sends is text; a NUL inside it would silently name another file.
std::optional<Error> check_path(std::string_view path);

// Owns one open file descriptor.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  [[nodiscard]] int get() const { return fd_; }
  int release();
  // Closing can report a late write error, so writers close explicitly.
  int close();

private:
  int fd_;
};

// A regular file opened for reading, with its size when it was opened.
struct ReadableFile {
  FileDescriptor fd;
  std::uint64_t size = 0;
};

// Opens only a regular file of at most `limit` bytes. Devices, FIFOs and sockets are refused
// without blocking (a FIFO with no writer would hold the open forever), so every read this
// starts has an end.
Result<ReadableFile> open_for_reading(const std::string& path, std::uint64_t limit);

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path,
                                                  std::uint64_t limit = max_clip_bytes);
// The whole file as text; fails with "stream did not contain valid UTF-8" for other bytes.
Result<std::string> read_file_text(const std::string& path, std::uint64_t limit = max_text_bytes);

int open_unnamed_file(const char* folder, mode_t mode);

// The calls that put bytes on the disk, apart so that a test can make them fail half-way.
struct DiskWriter {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd)> sync;
  // Opens a file without a name in `folder` (O_TMPFILE); a file system without such files
  // answers EOPNOTSUPP.
  std::function<int(const char* folder, mode_t mode)> open_unnamed = open_unnamed_file;
};
DiskWriter system_disk_writer();

// Creates the file or replaces its whole contents with exactly these bytes. A failure, or the
// program killed half-way, leaves an existing file as it was and no other file behind; a symbolic
// link is written through and kept. A target that is not a regular file is refused at once.
Result<std::monostate> write_file_text(const std::string& path, const std::string& content);
Result<std::monostate> write_file_text(const std::string& path, const std::string& content,
                                       const DiskWriter& disk);

} // namespace trevalo
