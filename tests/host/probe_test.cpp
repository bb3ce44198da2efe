#include "core/probe.hpp"
#include "test_support.hpp"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace trevalo {
namespace {

// Clips are made with ffmpeg at test time: a sine of the given length in each format.
class ProbeTest : public ::testing::TestWithParam<const char*> {
protected:
  static void SetUpTestSuite() { dir_ = new testing::TempDir(); }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string make_clip(const std::string& extension, double seconds) {
    const auto path = dir_->file("clip-" + std::to_string(seconds) + "." + extension);
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
        " -ar 44100 -ac 2 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
  static testing::TempDir* dir_;
};
testing::TempDir* ProbeTest::dir_ = nullptr;

TEST_P(ProbeTest, ReadsTheLengthOfEachFormat) {
  const std::string extension = GetParam();
  const auto result = probe_audio_duration(make_clip(extension, 2.5));
  ASSERT_TRUE(std::holds_alternative<double>(result)) << std::get<Error>(result).text;
  // AAC adds a frame of priming and mp3 a few ms of padding; the others are exact.
  const double tolerance = extension == "m4a" ? 0.05 : extension == "mp3" ? 0.06 : 0.0005;
  EXPECT_NEAR(std::get<double>(result), 2.5, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, ProbeTest, ::testing::Values("wav", "mp3", "ogg", "flac", "m4a"));

TEST(ProbeErrors, AnswersWithTheProbeMessage) {
  testing::TempDir dir;
  const auto junk = probe_audio_duration(dir.write("a.wav", "RIFF junk"));
  ASSERT_TRUE(std::holds_alternative<Error>(junk));
  EXPECT_EQ(std::get<Error>(junk).text, "unsupported or unreadable audio file");
  const auto missing = probe_audio_duration(dir.file("none.wav"));
  ASSERT_TRUE(std::holds_alternative<Error>(missing));
  EXPECT_EQ(std::get<Error>(missing).text, "No such file or directory (os error 2)");
}

TEST(ProbeExact, WavOfTwoAndAHalfSecondsAnswers2Point5) {
  testing::TempDir dir;
  const auto path = dir.file("exact.wav");
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 2.5 '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(std::get<double>(probe_audio_duration(path)), 2.5);
}

} // namespace
} // namespace trevalo
