#pragma once

#include "core/clip_limits.hpp"
#include "core/result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Compressed clips (MP3, Ogg, FLAC, M4A and whatever else FFmpeg reads) decoded to float samples
// at the rate the page's audio runs at. Knows no toolkit and no script engine: the web process
// extension runs it on a worker thread and copies what it makes into the page.
namespace trevalo {

// The decoded samples, planar, kept in pieces so that a long clip never needs one huge block or
// a copy to grow one, and so that the pieces can be let go one by one while they are copied out.
class DecodedAudio {
public:
  DecodedAudio(int channels, int sample_rate);

  [[nodiscard]] int channels() const { return channels_; }
  [[nodiscard]] int sample_rate() const { return sample_rate_; }
  [[nodiscard]] std::size_t frames() const { return frames_; }

  // Appends `count` frames given as one pointer per channel.
  void append(const float* const* planes, std::size_t count);

  // Drops every frame after the first `count`.
  void keep_first(std::size_t count);

  // Copies every frame into `outputs` (one span of frames() floats per channel), letting each
  // piece go once it is copied. Afterwards the object holds no samples.
  void move_into(std::span<const std::span<float>> outputs);

  // Frames per piece: six seconds or so of audio, 2 MiB a piece for a stereo clip.
  static constexpr std::size_t piece_frames = std::size_t{1} << 18;

private:
  struct PieceFree {
    void operator()(float* piece) const;
  };
  using Piece = std::unique_ptr<float, PieceFree>;
  [[nodiscard]] Piece new_piece() const;

  int channels_;
  int sample_rate_;
  std::size_t frames_ = 0;
  // Each piece holds piece_frames frames of every channel, channel after channel; only the last
  // one may be partly filled.
  std::vector<Piece> pieces_;
};

// Reads the clip through `fd` (from its start, with pread, so the descriptor's offset is left
// alone) and decodes its first audio stream to `sample_rate`, resampled with a high-quality
// resampler where the file's own rate differs. Encoder delay and padding that the file declares
// are dropped, as a gapless player does. Stops with an error as soon as `cancelled` is set, and
// with decoded_too_large_text once the samples would take more than `max_bytes` (or the clip
// declares a length that would).
Result<DecodedAudio> decode_audio(int fd, int sample_rate, const std::atomic<bool>& cancelled,
                                  std::uint64_t max_bytes = max_decoded_bytes);

} // namespace trevalo
