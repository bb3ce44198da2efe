#include "core/clip_file.hpp"
#include "test_support.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace clip_file_test {

using testing::TempDir;

std::string error_of(const Result<ClipFile>& result) {
  const auto* error = std::get_if<Error>(&result);
  return error != nullptr ? error->text : "";
}

// Opens `path` as a user without privileges: root reads any file whatever its mode, so the
// check runs in a child process that has given up root first.
std::string error_as_unprivileged_user(const std::string& path) {
  if (::geteuid() != 0) {
    return error_of(open_clip_file(path));
  }
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    constexpr uid_t nobody = 65534;
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(2);
    }
    const std::string text = error_of(open_clip_file(path));
    const bool written =
        ::write(pipe_ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  const std::string text = testing::read_descriptor_stream(pipe_ends[0]);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(ClipFile, OpensRegularFilesWithTheirSize) {
  TempDir dir;
  // A 100 MB clip, sparse but for marks at its start, middle and end.
  const std::string large = dir.file("large.wav");
  {
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100'000'000), 0);
    for (const off_t at : {off_t{0}, off_t{50'000'000}, off_t{99'999'997}}) {
      ASSERT_EQ(::pwrite(fd, "\x01\x02\xFF", 3, at), 3);
    }
    ::close(fd);
  }
  struct Case {
    std::string name;
    std::string path;
    std::uint64_t size;
  };
  const std::vector<Case> cases = {
      {"empty", dir.write("empty.bin", ""), 0},
      {"three bytes", dir.write("three.bin", std::string("\x01\x02\xFF", 3)), 3},
      {"100 MB", large, 100'000'000},
  };
  for (const auto& c : cases) {
    auto result = open_clip_file(c.path);
    ASSERT_TRUE(std::holds_alternative<ClipFile>(result)) << c.name << ": " << error_of(result);
    const auto& clip = std::get<ClipFile>(result);
    EXPECT_EQ(clip.size(), c.size) << c.name;
    // The descriptor blocks again: the reader must not see EAGAIN.
    EXPECT_EQ(::fcntl(clip.fd(), F_GETFL) & O_NONBLOCK, 0) << c.name;
  }
  auto result = open_clip_file(large);
  const auto& clip = std::get<ClipFile>(result);
  char mark[3];
  ASSERT_EQ(::pread(clip.fd(), mark, 3, 99'999'997), 3);
  EXPECT_EQ(std::string(mark, 3), std::string("\x01\x02\xFF", 3));
}

TEST(ClipFile, RefusesWhatIsNoReadableRegularFileWithTheFileSystemsText) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string locked = dir.write("locked.wav", "RIFF");
  ::chmod(locked.c_str(), 0);
  struct Case {
    std::string name;
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing", dir.file("missing.wav"), "No such file or directory"},
      {"directory", dir.file(""), "Is a directory"},
      // Without a writer, a FIFO would hold the opening thread until one came.
      {"FIFO without a writer", fifo,
       "not a regular file (a device, pipe or socket cannot be read)"},
      {"device without end", "/dev/zero",
       "not a regular file (a device, pipe or socket cannot be read)"},
  };
  for (const auto& c : cases) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(open_clip_file(c.path)), c.error) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1)) << c.name;
  }
  EXPECT_EQ(error_as_unprivileged_user(locked), "Permission denied");
}

} // namespace clip_file_test
} // namespace trevalo
