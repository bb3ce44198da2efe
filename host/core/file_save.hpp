#pragma once

// Saving a file so that a failure or a crash half-way never leaves it damaged.
#include "file_descriptor.hpp"
#include "os_error.hpp"
#include "result.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <variant>

namespace trevalo {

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
