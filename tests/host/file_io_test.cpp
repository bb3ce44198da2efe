/*
 * Checks reading and writing of whole files against real files in a temporary folder that each
 * test makes for itself. Every outcome goes through one helper that turns a result into its error
 * text, with an empty string for success, so a test first asserts on that text and only then takes
 * the content out. Expected failures are spelled out with the system's wording and error number.
 */
#include "core/file_io.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevalo {
namespace {

using testing::TempDir;

std::string error_of(const auto& result) {
  const auto* error = std::get_if<IoError>(&result);
  return error != nullptr ? error->message : "";
}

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
  // A path that goes on below a regular file, as "plain.txt/inside" does, fails because one of its
  // parents is no folder.
  const std::vector<Case> cases = {
      {dir.file("missing.wav"), "No such file or directory (os error 2)"},
      {dir.file(""), "Is a directory (os error 21)"},
      {plain + "/inside", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(read_file_bytes(c.path)), c.text) << c.path;
    EXPECT_EQ(error_of(read_file_text(c.path)), c.text) << c.path;
  }
}

TEST(FileIoTest, UnreadableFileIsPermissionDenied) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads any file";
  }
  TempDir dir;
  const auto path = dir.write("locked.trv", "[]");
  ::chmod(path.c_str(), 0);
  EXPECT_EQ(error_of(read_file_text(path)), "Permission denied (os error 13)");
}

TEST(FileIoTest, TextMustBeUtf8) {
  TempDir dir;
  const auto good = read_file_text(dir.write("good.trv", "[{\"name\":\"caf\xC3\xA9\"}]"));
  ASSERT_EQ(error_of(good), "");
  EXPECT_EQ(std::get<0>(good), "[{\"name\":\"caf\xC3\xA9\"}]");
  // A lone E9 byte opens a three-byte UTF-8 sequence that never follows, so the text is invalid
  // although it is a fine Latin-1 "é".
  EXPECT_EQ(error_of(read_file_text(dir.write("latin1.trv", "caf\xE9"))),
            "stream did not contain valid UTF-8");
}

TEST(FileIoTest, WritingCreatesOrReplacesTheWholeFile) {
  TempDir dir;
  const auto path = dir.file("show.trv");
  ASSERT_EQ(error_of(write_file_text(path, "a much longer first version")), "");
  EXPECT_EQ(testing::read_all(path), "a much longer first version");
  // The second text is shorter on purpose: without truncation the tail of the first would remain
  // after "[]".
  ASSERT_EQ(error_of(write_file_text(path, "[]")), "");
  EXPECT_EQ(testing::read_all(path), "[]");
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(error_of(write_file_text(path, "[1]")), "");
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0640U) << "a replaced project keeps its mode";
  EXPECT_FALSE(std::filesystem::exists(path + ".saving~"));
}

TEST(FileIoTest, WriteFailuresCarryTheOsText) {
  TempDir dir;
  EXPECT_EQ(error_of(write_file_text(dir.file("no/such/folder.trv"), "[]")),
            "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(write_file_text(dir.file(""), "[]")), "Is a directory (os error 21)");
}

} // namespace
} // namespace trevalo
