#include "core/audio_format.hpp"
#include "core/probe.hpp"
#include "test_support.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace probe_test {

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
  EXPECT_EQ(std::get<Error>(missing).text, "No such file or directory");
}

// The contents decide the format, whatever the name; what matches none is refused after its head.
TEST(ProbeByContent, TheContentsNotTheNameDecideAndOtherFilesAreRefusedAtOnce) {
  testing::TempDir dir;
  const auto make = [&](const std::string& name, const std::string& format) {
    const auto path = dir.file(name);
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i sine=duration=3 -ar 44100 -ac 2 -f " + format + " '" +
        path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  };
  // A WAV named .mp3 and an MP3 named .wav.
  EXPECT_NEAR(std::get<double>(probe_audio_duration(make("wav.mp3", "wav"))), 3.0, 0.0005);
  EXPECT_NEAR(std::get<double>(probe_audio_duration(make("mp3.wav", "mp3"))), 3.0, 0.06);
  // An MP3 behind an ID3v2 tag longer than the head looked at first (cover pictures make them so).
  const auto plain = make("plain.mp3", "mp3");
  std::string tagged = "ID3";
  const std::size_t tag_size = 200'000;
  tagged += std::string{'\x04', '\x00', '\x00'};
  for (const int shift : {21, 14, 7, 0}) {
    tagged += static_cast<char>((tag_size >> shift) & 0x7F);
  }
  tagged += std::string(tag_size, '\0') + testing::read_all(plain);
  EXPECT_NEAR(std::get<double>(probe_audio_duration(dir.write("tagged.mp3", tagged))), 3.0, 0.06);
  // Two gigabytes of something else named .mp3: refused after its first 64 KiB.
  const auto large = dir.file("large.mp3");
  { std::ofstream(large) << "not audio"; }
  std::filesystem::resize_file(large, std::uint64_t{2'000'000'000});
  const auto begin = std::chrono::steady_clock::now();
  const auto refused = probe_audio_duration(large);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  EXPECT_EQ(std::get<Error>(refused).text, "unsupported or unreadable audio file");
}

TEST(ProbeByContent, FormatsByTheirFirstBytes) {
  using namespace std::string_view_literals;
  const auto bytes = [](std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  // Two MPEG-1 Layer III frames of 128 kbit/s at 44.1 kHz: 417 bytes each.
  std::vector<std::uint8_t> frames(834 + 4, 0);
  for (const std::size_t at : {std::size_t{0}, std::size_t{417}, std::size_t{834}}) {
    frames[at] = 0xFF;
    frames[at + 1] = 0xFB;
    frames[at + 2] = 0x90;
  }
  std::vector<std::uint8_t> one_frame(frames.begin(), frames.begin() + 420);
  auto id3 = bytes(std::string("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + "xxxxx");
  id3.insert(id3.end(), frames.begin(), frames.end());
  const std::vector<std::pair<std::vector<std::uint8_t>, AudioFormat>> cases = {
      {bytes("RIFF\x10\0\0\0WAVEfmt "sv), AudioFormat::wav},
      {bytes("FORM\0\0\0\0AIFF"sv), AudioFormat::aiff},
      {bytes("\0\0\0\x20"
             "ftypM4A "sv),
       AudioFormat::mp4},
      {bytes("fLaC\0\0\0\x22"sv), AudioFormat::flac},
      {bytes(std::string("OggS") + std::string(24, '\0') + "OpusHead"), AudioFormat::ogg_opus},
      {bytes(std::string("OggS") + std::string(25, '\0') + "vorbis"), AudioFormat::ogg_vorbis},
      {bytes(std::string("OggS") + std::string(25, '\0') + "FLAC"), AudioFormat::ogg_flac},
      {bytes(std::string("OggS") + std::string(25, '\0') + "theora"), AudioFormat::unknown},
      {frames, AudioFormat::mpeg},
      {id3, AudioFormat::mpeg},
      {one_frame, AudioFormat::unknown},
      {bytes("RIFF\x10\0\0\0AVI "sv), AudioFormat::unknown},
      {bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv), AudioFormat::unknown},
      {{}, AudioFormat::unknown},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(detect_audio_format(cases[i].first), cases[i].second) << "case " << i;
  }
}

TEST(ProbeExact, WavOfTwoAndAHalfSecondsAnswers2Point5) {
  testing::TempDir dir;
  const auto path = dir.file("exact.wav");
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 2.5 '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(std::get<double>(probe_audio_duration(path)), 2.5);
}

} // namespace probe_test
} // namespace trevalo
