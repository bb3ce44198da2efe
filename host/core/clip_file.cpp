#include "clip_file.hpp"

#include "file_read.hpp"

namespace trevalo {

Result<ClipFile> open_clip_file(const std::string& path) {
  // The same checks as every other read: regular files only, opened without waiting on a FIFO,
  // within the clip size limit.
  auto opened = open_for_reading(path, max_clip_bytes);
  if (const auto* error = failure_of(opened)) {
    return *error;
  }
  auto& file = std::get<ReadableFile>(opened);
  return ClipFile(std::move(file.fd), file.size);
}

} // namespace trevalo
