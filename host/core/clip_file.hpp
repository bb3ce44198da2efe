#pragma once

#include "file_io.hpp"

#include <cstdint>
#include <string>

namespace trevalo {

// A clip opened by the host for its bytes to be read where they are needed (the page's web
// process reads them from this descriptor). Owns the descriptor; closes it unless released.
class ClipFile {
public:
  ClipFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ClipFile(ClipFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  ClipFile& operator=(ClipFile&& other) noexcept;
  ClipFile(const ClipFile&) = delete;
  ClipFile& operator=(const ClipFile&) = delete;
  ~ClipFile();

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
  std::uint64_t size_;
};

// Opens a clip for reading: regular files only. Opening never waits on the other end of a FIFO
// or on a device, and nothing but a file of known size is handed on, so a call can neither hang
// nor stream without end. Error texts are the file system's, as for every other read.
Result<ClipFile> open_clip_file(const std::string& path);

} // namespace trevalo
