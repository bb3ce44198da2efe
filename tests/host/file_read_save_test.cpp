/*
 * Exercises reading files and, above all, saving a project so that the old content survives a save
 * that fails or is killed. Tests build a temporary folder, run a save, then compare its error
 * text, the file's content, its mode and the full folder listing. Faults come from replaced
 * functions in a DiskWriter, from process limits and from a kill signal. Whatever changes the
 * process itself, such as a user id or a limit, runs in a forked child that reports back through a
 * pipe. The later tests repeat over both ways of staging a file, so leftovers, locks and
 * concurrent saves are covered for each.
 */
#include "core/file_read.hpp"
#include "core/file_save.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace file_read_save_test {

using testing::TempDir;

// Gives the text of the Error alternative, or an empty string when the result holds something
// else. Tests compare with "" for success, and must do so before std::get<0>, which throws when
// the result holds an error.
std::string error_of(const auto& result) {
  const auto* error = std::get_if<Error>(&result);
  return error != nullptr ? error->text : "";
}

// Keeps the permission bits along with set-id and sticky bits, and drops the file type. Links are
// followed, so a link yields its target's mode; a path that cannot be examined yields 0 because
// the struct starts zeroed.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Every entry under the folder, links not followed: a save leaves no stray file behind.
std::set<std::string> entries_of(const TempDir& dir) {
  const std::filesystem::path root = dir.file("");
  std::set<std::string> entries;
  // Folders are listed too, and paths are relative to the root, as in "links/show.trv". The
  // iterator does not descend into linked folders by default.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    entries.insert(entry.path().lexically_relative(root).string());
  }
  return entries;
}

// Runs `work` in a child process and hands back the text it reports, so that what the work does
// to its process (a file size limit, another user id) never reaches the test runner.
std::string in_child(const std::function<std::string()>& work) {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // A failed expectation recorded here would stay in the child's copy of the test state, so the
    // work has to report everything through its returned text.
    const std::string text = work();
    // The text goes out in one write and a short count turns into exit status 1. Leaving through
    // _exit skips the exit handlers and the flushing of buffers inherited from the parent, which
    // would otherwise print twice.
    const bool sent =
        ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  // The parent has closed its own writing end by now; while it stayed open, read would never
  // return 0 and this loop would not end.
  std::string text;
  std::array<char, 256> buffer{};
  for (ssize_t n; (n = ::read(ends[0], buffer.data(), buffer.size())) != 0;) {
    // A signal that interrupts the read is no failure, so the read is tried again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  // The child is waited for only after the pipe is drained: a child blocked on a full pipe could
  // not exit, and both would wait for each other.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return text;
}

// Used as both user id and group id.
constexpr uid_t nobody = 65534;

// Root passes every permission check, so under root the folder is handed to an ordinary user and
// the work runs with that user's ids in a child process; anybody else runs it as themselves.
std::string as_ordinary_user(const TempDir& dir, const std::function<std::string()>& work) {
  if (::geteuid() != 0) {
    return work();
  }
  const std::string root = dir.file("");
  // The root folder needs its own call, since the iterator below lists only what is inside it.
  // Using lchown changes a link itself and not the file it points to.
  EXPECT_EQ(::lchown(root.c_str(), nobody, nobody), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
  }
  return in_child([&]() -> std::string {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. The supplementary groups go first, so that none of root's groups can grant access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      return "could not become an ordinary user: " + os_error_text(errno);
    }
    // A folder out of the user's reach would deny the work for the wrong reason.
    if (::access(root.c_str(), X_OK) != 0) {
      return "the ordinary user cannot reach " + root;
    }
    return work();
  });
}

std::string save_as_ordinary_user(const TempDir& dir, const std::string& path,
                                  const std::string& content) {
  // Capturing by reference is fine here, as the work has finished before as_ordinary_user returns.
  return as_ordinary_user(dir, [&] { return error_of(write_file_text(path, content)); });
}

// Content of a project before the save under test; finding it unchanged afterwards shows that the
// save did not touch the file.
const std::string last_night = "the board as it was saved last night";

TEST(FileIoTest, ReadsBytesExactly) {
  TempDir dir;
  const auto three = read_file_bytes(dir.write("three.bin", std::string("\x01\x02\xFF", 3)));
  ASSERT_EQ(error_of(three), "");
  EXPECT_EQ(std::get<0>(three), (std::vector<std::uint8_t>{1, 2, 255}));
  const auto empty = read_file_bytes(dir.write("empty.bin", ""));
  ASSERT_EQ(error_of(empty), "");
  EXPECT_TRUE(std::get<0>(empty).empty());
}

TEST(FileIoTest, ReadFailuresCarryTheOsTextAndNumber) {
  TempDir dir;
  const auto plain = dir.write("plain.txt", "x");
  struct Case {
    std::string path;
    std::string text;
  };
  const std::vector<Case> cases = {
      {dir.file("missing.wav"), "No such file or directory"},
      {dir.file(""), "Is a directory"},
      {plain + "/inside", "Not a directory"},
  };
  for (const auto& c : cases) {
    // Both readers have to report the same text for the same path.
    EXPECT_EQ(error_of(read_file_bytes(c.path)), c.text) << c.path;
    EXPECT_EQ(error_of(read_file_text(c.path)), c.text) << c.path;
  }
}

TEST(FileIoTest, UnreadableFileIsPermissionDenied) {
  TempDir dir;
  const auto path = dir.write("locked.trv", "[]");
  ::chmod(path.c_str(), 0);
  // Both readers run in one call, with their texts joined by " | ", because the child hands back a
  // single string. Under root the file then belongs to the ordinary user, whose own mode bits of 0
  // deny the read.
  EXPECT_EQ(as_ordinary_user(dir,
                             [&] {
                               return error_of(read_file_text(path)) + " | " +
                                      error_of(read_file_bytes(path));
                             }),
            "Permission denied | Permission denied");
}

TEST(FileIoTest, TextMustBeUtf8) {
  TempDir dir;
  const auto good = read_file_text(dir.write("good.trv", "[{\"name\":\"caf\xC3\xA9\"}]"));
  ASSERT_EQ(error_of(good), "");
  EXPECT_EQ(std::get<0>(good), "[{\"name\":\"caf\xC3\xA9\"}]");
  EXPECT_EQ(error_of(read_file_text(dir.write("latin1.trv", "caf\xE9"))),
            "stream did not contain valid UTF-8");
}

TEST(FileIoTest, WritingCreatesOrReplacesTheWholeFile) {
  TempDir dir;
  const auto path = dir.file("show.trv");
  ASSERT_EQ(error_of(write_file_text(path, "a much longer first version")), "");
  EXPECT_EQ(testing::read_all(path), "a much longer first version");
  ASSERT_EQ(error_of(write_file_text(path, "[]")), "");
  EXPECT_EQ(testing::read_all(path), "[]");
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(error_of(write_file_text(path, "[1]")), "");
  EXPECT_EQ(mode_of(path), 0640U) << "a replaced project keeps its mode";
  // A staged file left behind would show up here as a second entry.
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"});
}

TEST(FileIoTest, WriteFailuresCarryTheOsText) {
  TempDir dir;
  EXPECT_EQ(error_of(write_file_text(dir.file("no/such/folder.trv"), "[]")),
            "No such file or directory");
  EXPECT_EQ(error_of(write_file_text(dir.file(""), "[]")), "Is a directory");
  EXPECT_EQ(error_of(write_file_text("", "[]")), "No such file or directory");
  const auto loop = dir.file("loop.trv");
  // The link names itself, so resolving it never ends and the system gives up with ELOOP.
  std::filesystem::create_symlink("loop.trv", loop);
  EXPECT_EQ(error_of(write_file_text(loop, "[]")), "Too many levels of symbolic links");
}

// Behaves like a failing system call: sets errno and returns -1. Callers that stand for calls
// returning int cast the result.
ssize_t fails_with(int error_number) {
  errno = error_number;
  return -1;
}

// Each case breaks one disk operation and expects the system's text for that error, with the old
// project keeping both its content and its mode.
TEST(FileIoTest, FailedWriteLeavesTheProjectAsItWas) {
  struct Case {
    std::string name;
    DiskWriter disk;
    std::string text;
  };
  const auto system = system_disk_writer();
  const std::vector<Case> cases = {
      {"disk full at the first byte",
       {[](int, const void*, std::size_t) { return fails_with(ENOSPC); }, system.sync},
       "No space left on device"},
      {"disk full half-way",
       {[](int fd, const void* data, std::size_t size) {
          // Lets five bytes through in total, judged by the file offset. For the 22-byte board,
          // the first call at offset 0 writes 5 and returns that short count; the next call finds
          // offset 5 and fails with ENOSPC. A save that took the short count for success would
          // pass unnoticed without this case.
          const off_t room = 5;
          const off_t at = ::lseek(fd, 0, SEEK_CUR);
          return at >= room
                     ? fails_with(ENOSPC)
                     : ::write(fd, data, std::min(size, static_cast<std::size_t>(room - at)));
        },
        system.sync},
       "No space left on device"},
      {"quota used up",
       {[](int, const void*, std::size_t) { return fails_with(EDQUOT); }, system.sync},
       "Disk quota exceeded"},
      {"device failing on write",
       {[](int, const void*, std::size_t) { return fails_with(EIO); }, system.sync},
       "Input/output error"},
      {"device failing on sync",
       {system.write, [](int) { return static_cast<int>(fails_with(EIO)); }},
       "Input/output error"},
  };
  const std::string board = R"([{"id": 1}, {"id": 2}])";
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir.write("show.trv", last_night);
    ::chmod(path.c_str(), 0640);
    EXPECT_EQ(error_of(write_file_text(path, board, c.disk)), c.text) << c.name;
    EXPECT_EQ(testing::read_all(path), last_night) << c.name;
    EXPECT_EQ(mode_of(path), 0640U) << c.name;
    // Saving under a name that does not exist yet has to fail as well, and the listing that
    // follows proves that neither new.trv nor a staged file remains.
    EXPECT_EQ(write_file_text(dir.file("new.trv"), board, c.disk).index(), 1U) << c.name;
    EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"}) << c.name;
  }
}

TEST(FileIoTest, FileSizeLimitLeavesTheProjectAsItWas) {
  TempDir dir;
  const auto path = dir.write("show.trv", last_night);
  const std::string large(std::size_t{64} * 1024, 'x');
  const auto text = in_child([&]() -> std::string {
    // Going over the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write fails with EFBIG and the save can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit of 4096 bytes is well below the 65536 bytes to be saved. It holds for the whole
    // process, hence the child.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return "could not limit the file size: " + os_error_text(errno);
    }
    return error_of(write_file_text(path, large));
  });
  EXPECT_EQ(text, "File too large");
  EXPECT_EQ(testing::read_all(path), last_night);
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"});
}

TEST(FileIoTest, ReadOnlyProjectIsPermissionDeniedAndUntouched) {
  TempDir dir;
  const auto path = dir.write("show.trv", last_night);
  ::chmod(path.c_str(), 0444);
  // The user owns the folder and could rename a new file over this one whatever its mode, so the
  // refusal has to come from the project's own permissions.
  EXPECT_EQ(save_as_ordinary_user(dir, path, "[]"), "Permission denied");
  EXPECT_EQ(testing::read_all(path), last_night);
  EXPECT_EQ(mode_of(path), 0444U);
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"});
}

TEST(FileIoTest, RootWritesAReadOnlyProjectAsOpeningItWould) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may open a read-only file for writing";
  }
  TempDir dir;
  const auto path = dir.write("show.trv", last_night);
  ::chmod(path.c_str(), 0444);
  // Root passes the permission check despite mode 0444, and the replaced file has to come out with
  // that same read-only mode.
  EXPECT_EQ(error_of(write_file_text(path, "[]")), "");
  EXPECT_EQ(testing::read_all(path), "[]");
  EXPECT_EQ(mode_of(path), 0444U);
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"});
}

// Written in place, a project would be torn by a save cut short: where no file can be made beside
// it, the save is refused and says where to go instead.
TEST(FileIoTest, FolderThatTakesNoNewFileRefusesTheSaveAndKeepsTheProject) {
  TempDir dir;
  const auto path = dir.write("show.trv", last_night);
  ::chmod(path.c_str(), 0640);
  ::chmod(dir.file("").c_str(), 0555);
  // The project itself is writable by its owner; only the folder, at mode 0555, refuses new
  // entries. That is why the message speaks of the folder.
  EXPECT_EQ(save_as_ordinary_user(dir, path, "[1]"),
            "the folder takes no new file beside the project (Permission denied), so "
            "it cannot be saved there safely; save it elsewhere with Save Project As");
  EXPECT_EQ(testing::read_all(path), last_night);
  EXPECT_EQ(mode_of(path), 0640U);
  // With no earlier project to protect, the plain system text is expected instead of the longer
  // advice.
  EXPECT_EQ(save_as_ordinary_user(dir, dir.file("new.trv"), "[]"), "Permission denied");
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"});
}

TEST(FileIoTest, LinkedProjectIsWrittenThroughAndTheLinkKept) {
  struct Link {
    std::string path;
    std::string target; // a leading "/" counts from the test's folder
  };
  struct Case {
    std::string name;
    std::vector<Link> links;
    std::string file;
  };
  // A relative target counts from the folder that holds the link: "../files/actual.trv" in "links"
  // leads to "files/actual.trv".
  const std::vector<Case> cases = {
      {"link in the same folder", {{"links/show.trv", "actual.trv"}}, "links/actual.trv"},
      {"relative link to another folder",
       {{"links/show.trv", "../files/actual.trv"}},
       "files/actual.trv"},
      {"absolute link", {{"links/show.trv", "/files/actual.trv"}}, "files/actual.trv"},
      {"chain of links",
       {{"links/show.trv", "middle.trv"}, {"links/middle.trv", "/files/actual.trv"}},
       "files/actual.trv"},
      {"link to a project not saved yet",
       {{"links/show.trv", "../files/tonight.trv"}},
       "files/tonight.trv"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("links"));
    std::filesystem::create_directory(dir.file("files"));
    // False only for the last case, whose link dangles until the save creates the file it points
    // to.
    const bool saved_before = !c.file.ends_with("tonight.trv");
    if (saved_before) {
      ::chmod(dir.write(c.file, last_night).c_str(), 0640);
    }
    for (const auto& link : c.links) {
      // Absolute targets are rebuilt inside the test's folder: "/files/actual.trv" loses its slash
      // and goes through dir.file, since the folder's location is known only at run time.
      std::filesystem::create_symlink(link.target.starts_with('/') ? dir.file(link.target.substr(1))
                                                                   : link.target,
                                      dir.file(link.path));
    }
    // Taken before the save. Adding the target changes nothing where it exists already and allows
    // for exactly one new entry in the dangling case.
    auto expected = entries_of(dir);
    expected.insert(c.file);

    EXPECT_EQ(error_of(write_file_text(dir.file("links/show.trv"), "[2]")), "") << c.name;
    for (const auto& link : c.links) {
      // A rename onto the link's own path would have replaced the link with a regular file.
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link.path))) << c.name;
    }
    EXPECT_EQ(testing::read_all(dir.file(c.file)), "[2]") << c.name;
    if (saved_before) {
      EXPECT_EQ(mode_of(dir.file(c.file)), 0640U) << c.name;
    }
    EXPECT_EQ(entries_of(dir), expected) << c.name;
  }
}

TEST(FileIoTest, FileNamedLikeASiblingIsNeverTouched) {
  // Runs once replacing a project and once creating it, as either save might stage its content
  // beside the target.
  for (const bool saved_before : {true, false}) {
    TempDir dir;
    if (saved_before) {
      dir.write("show.trv", last_night);
    }
    const auto other = dir.write("show.trv.saving~", "another program's notes");
    EXPECT_EQ(error_of(write_file_text(dir.file("show.trv"), "[3]")), "");
    EXPECT_EQ(testing::read_all(dir.file("show.trv")), "[3]");
    EXPECT_EQ(testing::read_all(other), "another program's notes");
    EXPECT_EQ(entries_of(dir), (std::set<std::string>{"show.trv", "show.trv.saving~"}));
  }
}

// Saves in a child process that is killed half-way through writing the staged file.
void save_killed_half_way(const std::string& path, const std::string& content, DiskWriter disk) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The writer is a by-value copy, so the change stays within this call. Half of the offered
    // bytes reach the staged file, then SIGKILL ends the process at once; it cannot be caught, so
    // no cleanup code gets to run.
    disk.write = [](int fd, const void* data, std::size_t size) {
      const ssize_t n = ::write(fd, data, size / 2);
      ::raise(SIGKILL);
      return n;
    };
    static_cast<void>(write_file_text(path, content, disk));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that ends normally fails this check, which catches a save that never called the
  // replaced write.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

// Both ways a save stages its file: unnamed where the file system allows (O_TMPFILE), a short
// name of its own where it does not (FAT, some network file systems).
std::vector<std::pair<std::string, DiskWriter>> staging_ways() {
  auto named = system_disk_writer();
  // Reports what opening with O_TMPFILE gives on a file system lacking it, which pushes the save
  // into the named way.
  named.open_unnamed = [](const char*, mode_t) { return static_cast<int>(fails_with(EOPNOTSUPP)); };
  return {{"unnamed staged file", system_disk_writer()}, {"named staged file", named}};
}

TEST(FileIoTest, SaveKilledHalfWayLeavesTheOldProjectWholeAndNoFileForGood) {
  // Long names leave no room for a staged file named after the project (255 bytes at most).
  for (const std::size_t length : {std::size_t{8}, std::size_t{238}, std::size_t{250}}) {
    for (const auto& [way, disk] : staging_ways()) {
      const std::string what = way + ", a name of " + std::to_string(length) + " bytes";
      const std::string name = std::string(length - 4, 'n') + ".trv";
      TempDir dir;
      const auto path = dir.write(name, last_night);
      ::chmod(path.c_str(), 0640);
      const std::string board(std::size_t{256} * 1024, 'b');
      save_killed_half_way(path, board, disk);
      // Only the project is checked at this point, because the killed save may have left a partial
      // staged file beside it.
      EXPECT_EQ(testing::read_all(path), last_night) << what;
      // The next save of the project, whole, takes away whatever the killed one left.
      EXPECT_EQ(error_of(write_file_text(path, board, disk)), "") << what;
      EXPECT_EQ(testing::read_all(path), board) << what;
      EXPECT_EQ(mode_of(path), 0640U) << what;
      EXPECT_EQ(entries_of(dir), std::set<std::string>{name}) << what;
    }
  }
}

TEST(FileIoTest, StagedFileOfASaveStillGoingOnIsLeftAlone) {
  for (const auto& [way, disk] : staging_ways()) {
    TempDir dir;
    const auto path = dir.write("show.trv", last_night);
    // Killed once, to learn the name this project's staged files take.
    save_killed_half_way(path, "[1]", staging_ways()[1].second);
    auto entries = entries_of(dir);
    entries.erase("show.trv");
    // Exactly one leftover must exist, or the name taken from the set below would mean nothing.
    ASSERT_EQ(entries.size(), 1U) << way;
    const auto staged = dir.file(*entries.begin());
    // Another save holding it, as a save does until its rename.
    FileDescriptor held(::open(staged.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    EXPECT_EQ(error_of(write_file_text(path, "[2]", disk)), "") << way;
    EXPECT_EQ(testing::read_all(path), "[2]") << way;
    // The same leftover without a lock would count as abandoned and be removed, as the test above
    // expects.
    EXPECT_TRUE(std::filesystem::exists(staged)) << way;
  }
}

TEST(FileIoTest, ConcurrentSavesOfOneProjectAllSucceedAndLeaveOneWholeFile) {
  for (const auto& [way, disk] : staging_ways()) {
    TempDir dir;
    const auto path = dir.write("show.trv", last_night);
    // Together 2000 saves of one path for each way of staging.
    constexpr int threads = 50;
    constexpr int saves = 40;
    std::atomic<int> failures{0};
    std::string first_failure;
    std::mutex mutex;
    std::vector<std::thread> savers;
    for (int t = 0; t < threads; ++t) {
      // The thread number is copied because the loop goes on changing it, and each thread gets its
      // own copy of the writer.
      savers.emplace_back([&, t, disk = disk] {
        for (int i = 0; i < saves; ++i) {
          const auto text = error_of(write_file_text(path, "[" + std::to_string(t) + "]", disk));
          if (!text.empty()) {
            ++failures;
            const std::lock_guard lock(mutex);
            first_failure = text;
          }
        }
      });
    }
    for (auto& saver : savers) {
      saver.join();
    }
    EXPECT_EQ(failures.load(), 0) << way << ": " << first_failure;
    const auto text = testing::read_all(path);
    // Any thread may win, so only the shape is checked: the shortest content is "[0]" at 3 bytes
    // and the longest "[49]" at 4. An empty or cut file fails.
    EXPECT_TRUE(text.size() >= 3 && text.front() == '[' && text.back() == ']')
        << way << ": " << text;
    EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"}) << way;
  }
}

TEST(FileIoTest, TargetThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  const auto fifo = dir.file("show.trv");
  // Without the FIFO in place the save below would simply create a regular file, so the test stops
  // here if it cannot be made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO opened for writing would wait for a reader for ever; the test would hang.
  EXPECT_EQ(error_of(write_file_text(fifo, "[]")),
            "not a regular file (a device, pipe or socket cannot hold a project)");
  // Writing to /dev/null would succeed and lose the project, so an error here shows that the kind
  // of file is checked.
  EXPECT_EQ(error_of(write_file_text("/dev/null", "[]")),
            "not a regular file (a device, pipe or socket cannot hold a project)");
  // The FIFO is still there and nothing was staged beside it.
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"show.trv"});
}

} // namespace file_read_save_test
} // namespace trevalo
