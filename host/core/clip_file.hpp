#pragma once

#include "file_descriptor.hpp"
#include "result.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace trevalo {

// A clip opened by the host for its bytes to be read where they are needed (the page's web
// process reads them from this descriptor).
class ClipFile {
public:
  ClipFile(FileDescriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller, who closes it.
  int release() { return fd_.release(); }

private:
  FileDescriptor fd_;
  std::uint64_t size_;
};

// Opens a clip for reading: regular files only. Opening never waits on the other end of a FIFO
// or on a device, and nothing but a file of known size is handed on, so a call can neither hang
// nor stream without end. Error texts are the file system's, as for every other read.
Result<ClipFile> open_clip_file(const std::string& path);

} // namespace trevalo
