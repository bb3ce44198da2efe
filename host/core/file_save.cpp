#include "file_save.hpp"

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

namespace {

// The kernel's own limit, so that a loop of links fails the way opening it would.
constexpr int max_link_hops = 40;
constexpr int max_sibling_attempts = 100;

// The file a save must change. A link, or a chain of them, is followed to the file it names
// (which need not exist yet), so that the replace-by-rename swaps that file and keeps the link.
Result<std::string> resolve_links(const std::string& path) {
  std::filesystem::path resolved = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return resolved.string();
    }
    if (hops == max_link_hops) {
      return Error{os_error_text(ELOOP)};
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
    if (n < 0) {
      return last_os_error();
    }
    if (static_cast<std::size_t>(n) == target.size()) {
      return Error{os_error_text(ENAMETOOLONG)};
    }
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's folder; an absolute one replaces the whole path.
    resolved = resolved.parent_path() / target;
  }
}

std::string unique_tag() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  bits ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL;
  constexpr std::string_view digits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  for (int i = 0; i < 8; ++i) {
    tag += digits[bits % digits.size()];
    bits /= digits.size();
  }
  return tag;
}

// The short name a save stages its file under: the same for every save of one project (a hash
// of its file name), so that a later save can find what a killed one left, yet short enough for
// any folder whatever the length of the project's own name.
std::string staging_prefix(const std::string& target) {
  const std::string name = std::filesystem::path(target).filename().string();
  std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a: stable across builds and runs
  for (const unsigned char c : name) {
    hash = (hash ^ c) * 0x100000001b3ULL;
  }
  static constexpr std::string_view hex = "0123456789abcdef";
  std::string text = ".trevalo-";
  for (int shift = 60; shift >= 0; shift -= 4) {
    text += hex[(hash >> shift) & 0xF];
  }
  return text + "-";
}

constexpr std::string_view staging_suffix = ".saving~";
constexpr std::size_t tag_length = 8;

std::string folder_of(const std::string& target) {
  const auto folder = std::filesystem::path(target).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

std::string staging_path(const std::string& target) {
  return (std::filesystem::path(folder_of(target)) /
          (staging_prefix(target) + unique_tag() + std::string(staging_suffix)))
      .string();
}

// A save holds a lock on its staged file until the file is renamed over the project, and the
// kernel lets go of it when the saving process dies. A staged file of this project that can be
// locked is therefore one a killed save left behind; nothing else is ever removed.
void remove_leftovers(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::string prefix = staging_prefix(target);
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + tag_length + staging_suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(staging_suffix)) {
      continue;
    }
    FileDescriptor fd(
        ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    static_cast<void>(::unlink(entry.path().c_str()));
  }
}

// File systems without unnamed files (FAT, some network file systems) answer one of these.
bool no_unnamed_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// The folder takes no new file. The project itself may still be writable, but written in place it
// would be half old, half new should the save be cut short: such a save is refused.
bool folder_refuses_new_files(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS ||
         error_number == ENAMETOOLONG;
}

Error refused_in_folder(int error_number) {
  return Error{"the folder takes no new file beside the project (" + os_error_text(error_number) +
               "), so it cannot be saved there safely; save it elsewhere with Save Project As"};
}

// A file being staged: its descriptor (locked when it has a name) and its name once it has one.
struct Staged {
  FileDescriptor fd{};
  std::string name{};
};

// Whether `name` is still the open file `fd`.
bool still_named(const FileDescriptor& fd, const std::string& name) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd.get(), &open_file) == 0 && ::stat(name.c_str(), &named) == 0 &&
         open_file.st_ino == named.st_ino && open_file.st_dev == named.st_dev;
}

// Claims a short name that no file in the target's folder has; O_EXCL guarantees that a file
// already there (another program's, or one left by a crash) is never opened or truncated. Like
// open(2), a failure leaves no descriptor and its reason in errno, which decides what the save
// tries next.
Staged create_named(const std::string& target, mode_t mode) {
  for (int attempt = 0; attempt < max_sibling_attempts; ++attempt) {
    std::string name = staging_path(target);
    FileDescriptor fd(::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
    if (fd.get() >= 0) {
      // Another save's sweep may have opened the file in the instant before this lock: then it
      // holds the lock, or has already removed the name, and this save takes another name. A
      // file system without locks has no sweep to fear.
      const int locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
      if ((locked != 0 && errno != EWOULDBLOCK) || (locked == 0 && still_named(fd, name))) {
        return Staged{std::move(fd), std::move(name)};
      }
      continue;
    }
    if (errno != EEXIST) {
      return Staged{};
    }
  }
  errno = EEXIST;
  return Staged{};
}

// Gives an unnamed staged file a short name of its own, for the rename. Only a save killed in the
// instant between this link and the rename leaves it behind, and the next save removes it.
Result<std::monostate> link_unnamed(Staged& staged, const std::string& target) {
  const std::string proc = "/proc/self/fd/" + std::to_string(staged.fd.get());
  for (int attempt = 0; attempt < max_sibling_attempts; ++attempt) {
    std::string name = staging_path(target);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      staged.name = std::move(name);
      return std::monostate{};
    }
    if (errno != EEXIST) {
      return last_os_error();
    }
  }
  return Error{os_error_text(EEXIST)};
}

Result<std::monostate> write_all(int fd, const std::string& content, const DiskWriter& disk) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = disk.write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return n == 0 ? Error{os_error_text(EIO)} : last_os_error();
    }
    written += static_cast<std::size_t>(n);
  }
  return std::monostate{};
}

// Writes the staged file whole and puts it on the disk. It stays open (and locked) until it has
// replaced the project.
Result<std::monostate> stage(Staged& staged, const std::string& content, std::optional<mode_t> mode,
                             const DiskWriter& disk) {
  auto written = write_all(staged.fd.get(), content, disk);
  if (std::holds_alternative<Error>(written)) {
    return written;
  }
  // The umask or the staged file's own creation mode must not change the mode the project had.
  if (mode && ::fchmod(staged.fd.get(), *mode) != 0) {
    return last_os_error();
  }
  if (disk.sync(staged.fd.get()) != 0) {
    return last_os_error();
  }
  return std::monostate{};
}

// Makes the rename itself survive a crash. The project is replaced by then, so a failure here
// changes no answer.
void sync_folder(const std::string& target) {
  FileDescriptor fd(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) {
    static_cast<void>(::fsync(fd.get()));
  }
}

Result<std::monostate> replace_with_staged(Staged& staged, const std::string& target,
                                           const std::string& content, std::optional<mode_t> mode,
                                           const DiskWriter& disk) {
  auto result = stage(staged, content, mode, disk);
  if (std::holds_alternative<std::monostate>(result) && staged.name.empty()) {
    result = link_unnamed(staged, target);
  }
  if (std::holds_alternative<std::monostate>(result) &&
      ::rename(staged.name.c_str(), target.c_str()) != 0) {
    result = last_os_error();
  }
  if (std::holds_alternative<Error>(result)) {
    if (!staged.name.empty()) {
      ::unlink(staged.name.c_str());
    }
    return result;
  }
  // The bytes were on the disk before the rename; closing can no longer change the project.
  static_cast<void>(staged.fd.close());
  sync_folder(target);
  return std::monostate{};
}

} // namespace

int open_unnamed_file(const char* folder, mode_t mode) {
  return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

DiskWriter system_disk_writer() {
  return {.write = ::write, .sync = ::fsync};
}

Result<std::monostate> write_file_text(const std::string& path, const std::string& content) {
  return write_file_text(path, content, system_disk_writer());
}

Result<std::monostate> write_file_text(const std::string& path, const std::string& content,
                                       const DiskWriter& disk) {
  // A save that fails half-way (disk full, I/O error, the program killed) must not destroy the
  // project it replaces: the bytes go to a staged file in the same folder first, which is renamed
  // over the target only once it is complete and on the disk. Where the file system allows, the
  // staged file has no name until then, so a killed save leaves nothing behind.
  if (path.empty()) {
    return Error{os_error_text(ENOENT)};
  }
  const auto resolved = resolve_links(path);
  if (const auto* error = std::get_if<Error>(&resolved)) {
    return *error;
  }
  const auto& target = std::get<std::string>(resolved);
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) {
    return last_os_error();
  }
  // Only a file can be replaced by a file; opening anything else for writing could wait for ever
  // (a FIFO without a reader) or write into a device.
  if (exists && S_ISDIR(info.st_mode)) {
    return Error{os_error_text(EISDIR)};
  }
  if (exists && !S_ISREG(info.st_mode)) {
    return Error{"not a regular file (a device, pipe or socket cannot hold a project)"};
  }
  // The rename needs only the folder's permission, so ask the file's own: opening it for writing
  // answers exactly as writing it would, for root (who may write a read-only file) and for
  // everybody else.
  FileDescriptor existing(exists ? ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1);
  if (exists && existing.get() < 0) {
    return last_os_error();
  }
  remove_leftovers(target);
  const mode_t creation_mode = exists ? 0600 : 0666;
  Staged staged{FileDescriptor(disk.open_unnamed(folder_of(target).c_str(), creation_mode)), {}};
  // Locked before it has a name: another save's sweep never takes it for a killed save's file.
  if (staged.fd.get() >= 0) {
    static_cast<void>(::flock(staged.fd.get(), LOCK_EX | LOCK_NB));
  } else if (no_unnamed_files(errno)) {
    staged = create_named(target, creation_mode);
  }
  if (staged.fd.get() < 0) {
    // A new project would be refused by the folder all the same: that is the answer then.
    return exists && folder_refuses_new_files(errno) ? refused_in_folder(errno) : last_os_error();
  }
  return replace_with_staged(staged, target, content,
                             exists ? std::optional<mode_t>(info.st_mode & 07777) : std::nullopt,
                             disk);
}

} // namespace trevalo
