/*
 * Loads whole regular files into memory, as bytes or as UTF-8 text. The text reader calls the byte
 * reader, which first has the opener check the path, type and size, so that no buffer is allocated
 * for a file that is refused. A failed open or read comes back as an Error in the Result.
 */
#include "file_read.hpp"

#include "utf8.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace trevalo {

Result<std::monostate> check_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return Error{"the path contains a NUL character"};
  }
  if (path.size() > max_path_bytes) {
    return Error{"the path is longer than " + std::to_string(max_path_bytes) + " bytes"};
  }
  return std::monostate{};
}

namespace {

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  // Whole GiB are given as GiB, anything else as MiB rounded down: the default limits read "2 GiB"
  // and "16 MiB".
  if (bytes % (mib << 10) == 0) {
    return std::to_string(bytes / (mib << 10)) + " GiB";
  }
  return std::to_string(bytes / mib) + " MiB";
}

} // namespace

Result<ReadableFile> open_for_reading(const std::string& path, std::uint64_t limit) {
  const auto checked = check_path(path);
  if (const auto* error = failure_of(checked)) {
    return *error;
  }
  // The type is known only after opening, so the flags must make that harmless: O_NONBLOCK returns
  // from a FIFO without a writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    return last_os_error();
  }
  struct stat info {};
  // Asking the descriptor rather than the path ties the type and size to the file that will be
  // read, even if the path is renamed meanwhile.
  if (::fstat(fd.get(), &info) != 0) {
    return last_os_error();
  }
  // A read-only open of a directory succeeds, so its error has to be built here.
  if (S_ISDIR(info.st_mode)) {
    return Error{os_error_text(EISDIR)};
  }
  if (!S_ISREG(info.st_mode)) {
    return Error{"not a regular file (a device, pipe or socket cannot be read)"};
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) {
    return Error{"the file is too large (" + std::to_string(size) +
                 " bytes; the most that can be read is " + size_text(limit) + ")"};
  }
  // Regular files ignore the flag, but a later read should not depend on that.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) {
    static_cast<void>(::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK));
  }
  return ReadableFile{std::move(fd), size};
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path, std::uint64_t limit) {
  auto opened = open_for_reading(path, limit);
  if (auto* error = std::get_if<Error>(&opened)) {
    return *error;
  }
  auto& file = std::get<ReadableFile>(opened);
  // The size seen at opening is all that is read: a file that grows meanwhile cannot push the
  // read past the limit, and one that shrinks ends early.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size));
  // One read may return fewer bytes than asked for, so each pass continues at done.
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(file.fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return last_os_error();
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A 100-byte file cut to 60 after opening gives 60 bytes, without 40 trailing zeros.
  data.resize(done);
  return data;
}

Result<std::string> read_file_text(const std::string& path, std::uint64_t limit) {
  auto bytes = read_file_bytes(path, limit);
  if (auto* error = std::get_if<Error>(&bytes)) {
    return *error;
  }
  const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
  std::string text(data.begin(), data.end());
  if (!is_valid_utf8(text)) {
    return Error{"stream did not contain valid UTF-8"};
  }
  return text;
}

} // namespace trevalo
