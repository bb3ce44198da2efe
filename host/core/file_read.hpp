#pragma once

// Reading files the page names: regular files only, with a size limit, never blocking on a FIFO
// or a device; error texts are the file system's.

#include "file_descriptor.hpp"
#include "os_error.hpp"
#include "result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trevalo {

// The most a read takes into memory. An hour of 48 kHz 24-bit stereo WAV is about 1 GB, so a
// clip may have twice that; a project holds paths, keys and settings and stays far below its
// limit even with hundreds of slots.
// The longest path the system opens (PATH_MAX); a longer one is refused before any work.
inline constexpr std::size_t max_path_bytes = 4096;
inline constexpr std::uint64_t max_clip_bytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t max_text_bytes = std::uint64_t{16} << 20;

// A path the page sends is text; a NUL inside it would silently name another file.
Result<std::monostate> check_path(std::string_view path);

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

} // namespace trevalo
