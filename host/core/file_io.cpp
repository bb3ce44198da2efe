#include "file_io.hpp"

#include "utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace trevalo {
namespace {

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closing can report a late write error, so writers close explicitly.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  int fd_;
};

IoError last_os_error() {
  return IoError{os_error_text(errno)};
}

} // namespace

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

IoResult<std::vector<std::uint8_t>> read_file_bytes(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return last_os_error();
  }
  std::vector<std::uint8_t> data;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    data.reserve(static_cast<std::size_t>(info.st_size));
  }
  constexpr std::size_t chunk = 1 << 16;
  for (;;) {
    const std::size_t old_size = data.size();
    data.resize(old_size + chunk);
    const ssize_t n = ::read(fd.get(), data.data() + old_size, chunk);
    if (n < 0) {
      if (errno == EINTR) {
        data.resize(old_size);
        continue;
      }
      return last_os_error();
    }
    data.resize(old_size + static_cast<std::size_t>(n));
    if (n == 0) {
      break;
    }
  }
  data.shrink_to_fit();
  return data;
}

IoResult<std::string> read_file_text(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (auto* error = std::get_if<IoError>(&bytes)) {
    return *error;
  }
  const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
  std::string text(data.begin(), data.end());
  if (!is_valid_utf8(text)) {
    return IoError{"stream did not contain valid UTF-8"};
  }
  return text;
}

namespace {

IoResult<std::monostate> write_all(const std::string& path, int flags, mode_t mode,
                                   const std::string& content, bool sync) {
  FileDescriptor fd(::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, mode));
  if (fd.get() < 0) {
    return last_os_error();
  }
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_os_error();
    }
    written += static_cast<std::size_t>(n);
  }
  if (sync && ::fsync(fd.get()) != 0) {
    return last_os_error();
  }
  if (fd.close() != 0) {
    return last_os_error();
  }
  return std::monostate{};
}

} // namespace

IoResult<std::monostate> write_file_text(const std::string& path, const std::string& content) {
  // A save that fails half-way (disk full, I/O error) must not destroy the project it replaces:
  // write a sibling file first and rename it over the target. Where no sibling can be created
  // (a read-only folder holding a writable file), fall back to writing in place.
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    return write_all(path, O_CREAT | O_TRUNC, 0666, content, false);
  }
  const mode_t mode = exists ? (info.st_mode & 07777) : 0666;
  const std::string temp = path + ".saving~";
  ::unlink(temp.c_str()); // left behind by a crash during an earlier save
  auto staged = write_all(temp, O_CREAT | O_TRUNC | O_EXCL, mode, content, true);
  if (std::holds_alternative<IoError>(staged)) {
    ::unlink(temp.c_str());
    return write_all(path, O_CREAT | O_TRUNC, 0666, content, false);
  }
  if (exists) {
    // The umask may have narrowed the sibling's mode; the project keeps the mode it had.
    ::chmod(temp.c_str(), mode);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const IoError error = last_os_error();
    ::unlink(temp.c_str());
    return error;
  }
  return std::monostate{};
}

} // namespace trevalo
