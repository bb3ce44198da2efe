/*
 * Names a clip's container from its first bytes alone. Fixed signatures are tried first; for what
 * is left, the ID3v2 tag is measured and the bytes after it are tested for FLAC and last for MPEG
 * audio, which is accepted on two chained frame headers. A test that would read past the given
 * bytes counts as no match, so callers need no size checks of their own.
 */
#include "audio_format.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace trevalo {
namespace {

bool has_at(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  if (at + text.size() > bytes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(text[i])) {
      return false;
    }
  }
  return true;
}

} // namespace

// Its ten-byte header, a syncsafe size and a footer when flagged.
std::size_t id3v2_length(std::span<const std::uint8_t> head) {
  const auto bytes = head;
  if (!has_at(bytes, 0, "ID3") || bytes.size() < 10) {
    return 0;
  }
  std::size_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    // A syncsafe byte carries seven bits, so a set top bit means this is no valid tag.
    if ((bytes[i] & 0x80U) != 0) {
      return 0;
    }
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the tag is 267 bytes long, or 277 with a
    // footer.
    size = (size << 7U) | bytes[i];
  }
  const bool footer = (bytes[5] & 0x10U) != 0;
  return 10 + size + (footer ? 10 : 0);
}

namespace {

// The length in bytes of the MPEG audio frame whose header starts at `at`, or nothing where
// those four bytes are no valid frame header.
std::optional<std::size_t> mpeg_frame_length(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at + 4 > bytes.size() || bytes[at] != 0xFF || (bytes[at + 1] & 0xE0U) != 0xE0) {
    return std::nullopt;
  }
  const unsigned version = (bytes[at + 1] >> 3U) & 3U; // 0: 2.5, 2: 2, 3: 1
  const unsigned layer = (bytes[at + 1] >> 1U) & 3U;   // 1: III, 2: II, 3: I
  const unsigned bitrate_index = bytes[at + 2] >> 4U;
  const unsigned rate_index = (bytes[at + 2] >> 2U) & 3U;
  const unsigned padding = (bytes[at + 2] >> 1U) & 1U;
  // Refuses the reserved values, and bitrate index 0 (free format), whose frame length the header
  // does not tell. This also keeps the table lookups below in range and the divisor above zero.
  if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
    return std::nullopt;
  }
  static constexpr std::array<std::array<unsigned, 15>, 5> kbps = {{
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2 and 2.5, I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2 and 2.5, II, III
  }};
  static constexpr std::array<unsigned, 3> rates = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  // For MPEG-1, layer values 3, 2, 1 become rows 0, 1, 2. The lower versions share row 4 for
  // layers II and III.
  const std::size_t row = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
  const unsigned bitrate = kbps.at(row).at(bitrate_index) * 1000;
  const unsigned rate = rates.at(rate_index) >> (mpeg1 ? 0U : (version == 2 ? 1U : 2U));
  if (layer == 3) {
    return (12 * bitrate / rate + padding) * 4;
  }
  // MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418
  // with padding.
  const unsigned per_frame = (layer == 1 && !mpeg1) ? 72 : 144;
  return per_frame * bitrate / rate + padding;
}

bool has_two_mpeg_frames(std::span<const std::uint8_t> bytes, std::size_t from) {
  // Moves on byte by byte, so stray bytes before the first frame do no harm. The second header
  // must lie within `bytes` too.
  for (std::size_t at = from; at + 4 <= bytes.size(); ++at) {
    const auto length = mpeg_frame_length(bytes, at);
    if (length && mpeg_frame_length(bytes, at + *length)) {
      return true;
    }
  }
  return false;
}

} // namespace

AudioFormat detect_audio_format(std::span<const std::uint8_t> head) {
  if (head.size() > audio_format_head_bytes) {
    head = head.first(audio_format_head_bytes);
  }
  if (has_at(head, 0, "RIFF") && has_at(head, 8, "WAVE")) {
    return AudioFormat::wav;
  }
  if (has_at(head, 0, "FORM") && (has_at(head, 8, "AIFF") || has_at(head, 8, "AIFC"))) {
    return AudioFormat::aiff;
  }
  if (has_at(head, 4, "ftyp")) {
    return AudioFormat::mp4;
  }
  if (has_at(head, 0, "OggS")) {
    // The first page's packet names the codec.
    if (has_at(head, 28, "OpusHead")) {
      return AudioFormat::ogg_opus;
    }
    // A page header of 27 bytes and a one-entry segment table put the packet at 28; FLAC and
    // Vorbis start it with a type byte, hence 29.
    if (has_at(head, 29, "FLAC")) {
      return AudioFormat::ogg_flac;
    }
    return has_at(head, 29, "vorbis") ? AudioFormat::ogg_vorbis : AudioFormat::unknown;
  }
  // With a tag longer than the head, both tests below fail and the answer is unknown.
  const std::size_t tag = id3v2_length(head);
  if (has_at(head, tag, "fLaC")) {
    return AudioFormat::flac;
  }
  return has_two_mpeg_frames(head, tag) ? AudioFormat::mpeg : AudioFormat::unknown;
}

} // namespace trevalo
