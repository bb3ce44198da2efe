/*
 * Checks the decoder mainly on WAV files built in memory, whose samples can be worked out from the
 * frame index. counting_wav makes the bytes, a TempDir holds them as a file, and decode_file opens
 * it and hands the descriptor to decode_audio. The result is either decoded audio or an error, so
 * a test asks which it holds before reading it. The last test fills a DecodedAudio by hand
 * instead.
 */
#include "decode/audio_decoder.hpp"
#include "test_support.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace audio_decoder_test {

using testing::TempDir;

// A 16-bit PCM WAV of `frames` stereo frames: left counts up from 0, right is its negative, so
// every sample says where it came from.
std::string counting_wav(std::uint32_t frames, std::uint32_t rate) {
  std::string bytes;
  // Appends the low `size` bytes of the value, lowest first: put(16, 4) gives 10 00 00 00 in hex.
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
  };
  bytes += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, and a frame adds two 2-byte samples. 1000 frames give 4036.
  put(36 + frames * 4, 4);
  bytes += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(rate, 4);
  put(rate * 4, 4);
  put(4, 2);
  put(16, 2);
  bytes += "data";
  put(frames * 4, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Wrapping at 30000 keeps the value and its negative within 16 bits: frame 65536 holds 5536 on
    // the left and -5536 on the right.
    const auto value = static_cast<std::int16_t>(i % 30000);
    put(static_cast<std::uint16_t>(value), 2);
    put(static_cast<std::uint16_t>(-value), 2);
  }
  return bytes;
}

// Decodes the file at `path`; the descriptor closes afterwards.
Result<DecodedAudio> decode_file(const std::string& path, int rate,
                                 const std::atomic<bool>& cancelled) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto result = decode_audio(fd, rate, cancelled);
  ::close(fd);
  return result;
}

TEST(AudioDecoder, DecodesEverySampleInPlaceAcrossPieces) {
  TempDir dir;
  // Longer than one piece, so the copy out crosses a piece's end.
  const std::uint32_t frames = DecodedAudio::piece_frames + 1234;
  const std::atomic<bool> cancelled{false};
  auto result = decode_file(dir.write("count.wav", counting_wav(frames, 44100)), 44100, cancelled);
  ASSERT_TRUE(std::holds_alternative<DecodedAudio>(result)) << std::get<Error>(result).text;
  auto& audio = std::get<DecodedAudio>(result);
  ASSERT_EQ(audio.channels(), 2);
  ASSERT_EQ(audio.frames(), frames);
  std::vector<float> left(frames);
  std::vector<float> right(frames);
  const std::array<std::span<float>, 2> outputs{left, right};
  // Takes one span per channel, each with room for all frames, and leaves the audio empty, so the
  // frame count is checked before this call.
  audio.move_into(outputs);
  EXPECT_EQ(audio.frames(), 0U);
  for (const std::uint32_t i : {0U, 1U, 65535U, 65536U, frames - 1}) {
    const float expected = static_cast<float>(i % 30000) / 32768.0F;
    EXPECT_FLOAT_EQ(left[i], expected) << "frame " << i;
    EXPECT_FLOAT_EQ(right[i], -expected) << "frame " << i;
  }
}

TEST(AudioDecoder, ResamplesToTheRateAskedFor) {
  TempDir dir;
  const std::atomic<bool> cancelled{false};
  auto result = decode_file(dir.write("half.wav", counting_wav(24000, 48000)), 44100, cancelled);
  ASSERT_TRUE(std::holds_alternative<DecodedAudio>(result)) << std::get<Error>(result).text;
  const auto& audio = std::get<DecodedAudio>(result);
  EXPECT_EQ(audio.sample_rate(), 44100);
  // Half a second either way, within a frame.
  EXPECT_NEAR(static_cast<double>(audio.frames()), 22050.0, 1.0);
}

TEST(AudioDecoder, RefusesWhatItCannotDecode) {
  TempDir dir;
  const std::atomic<bool> cancelled{false};
  const std::atomic<bool> cancelled_before{true};
  const std::string wav = dir.write("ok.wav", counting_wav(1000, 44100));
  struct Case {
    std::string name;
    std::string path;
    int rate;
    const std::atomic<bool>* cancelled;
  };
  for (const auto& [name, path, rate, stop] : {
           Case{"not audio", dir.write("text.mp3", std::string(4000, 'x')), 44100, &cancelled},
           Case{"empty", dir.write("empty.ogg", ""), 44100, &cancelled},
           Case{"no rate", wav, 0, &cancelled},
           Case{"cancelled", wav, 44100, &cancelled_before},
           Case{"a folder", dir.file(""), 44100, &cancelled},
       }) {
    // A folder opens read-only without an error, so that refusal has to come from the decoder, not
    // from open.
    EXPECT_TRUE(std::holds_alternative<Error>(decode_file(path, rate, *stop))) << name;
  }
}

TEST(AudioDecoder, RefusesToDecodeMoreThanItsLimit) {
  TempDir dir;
  const std::atomic<bool> cancelled{false};
  // 2 MiB and a little of stereo samples, and a limit of 2 MiB; the next limit takes them.
  const std::uint32_t frames = DecodedAudio::piece_frames + 10;
  const std::string wav = dir.write("count.wav", counting_wav(frames, 44100));
  const int fd = ::open(wav.c_str(), O_RDONLY | O_CLOEXEC);
  // Both calls share one descriptor, so the second can only return every frame if it starts at the
  // file's beginning, wherever the first stopped reading. A stereo frame of floats takes 8 bytes,
  // so 2 MiB holds 262144 frames.
  const auto over = decode_audio(fd, 44100, cancelled, std::uint64_t{2} << 20);
  const auto within = decode_audio(fd, 44100, cancelled, std::uint64_t{3} << 20);
  ::close(fd);
  ASSERT_TRUE(std::holds_alternative<Error>(over));
  EXPECT_EQ(std::get<Error>(over).text, decoded_too_large_text(std::uint64_t{2} << 20));
  ASSERT_TRUE(std::holds_alternative<DecodedAudio>(within)) << std::get<Error>(within).text;
  EXPECT_EQ(std::get<DecodedAudio>(within).frames(), frames);
}

TEST(AudioDecoder, KeepFirstDropsTheTail) {
  DecodedAudio audio(1, 44100);
  // Ten samples more than one piece, so that keep_first(100) has to drop a whole later piece as
  // well as cut the first.
  std::vector<float> samples(DecodedAudio::piece_frames + 10, 0.5F);
  const float* planes[] = {samples.data()};
  audio.append(planes, samples.size());
  audio.keep_first(100);
  EXPECT_EQ(audio.frames(), 100U);
  std::vector<float> out(100);
  const std::array<std::span<float>, 1> outputs{out};
  audio.move_into(outputs);
  EXPECT_FLOAT_EQ(out[99], 0.5F);
}

} // namespace audio_decoder_test
} // namespace trevalo
