#include "clip_file.hpp"

#include <unistd.h>

namespace trevalo {

ClipFile& ClipFile::operator=(ClipFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

ClipFile::~ClipFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Result<ClipFile> open_clip_file(const std::string& path) {
  // The same checks as every other read: regular files only, opened without waiting on a FIFO,
  // within the clip size limit.
  auto opened = open_for_reading(path, max_clip_bytes);
  if (auto* error = std::get_if<Error>(&opened)) {
    return *error;
  }
  auto& file = std::get<ReadableFile>(opened);
  return ClipFile(file.fd.release(), file.size);
}

} // namespace trevalo
