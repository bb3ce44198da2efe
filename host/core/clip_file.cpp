#include "clip_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

IoResult<ClipFile> open_clip_file(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
  ClipFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), 0);
  if (file.fd() < 0) {
    return IoError{os_error_text(errno)};
  }
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) {
    return IoError{os_error_text(errno)};
  }
  if (S_ISDIR(info.st_mode)) {
    return IoError{os_error_text(EISDIR)};
  }
  // A FIFO, socket or device has no size to read up to: some never end (/dev/zero).
  if (!S_ISREG(info.st_mode)) {
    return IoError{os_error_text(EINVAL)};
  }
  const int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return IoError{os_error_text(errno)};
  }
  return ClipFile(file.release(), static_cast<std::uint64_t>(info.st_size));
}

} // namespace trevalo
