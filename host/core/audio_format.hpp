#pragma once

#include <cstdint>
#include <span>

namespace trevalo {

// The container a clip's first bytes show, whatever its name says: a WAV renamed .mp3 is still
// read as WAV, and a file whose start matches no format is no clip.
enum class AudioFormat { unknown, wav, aiff, mpeg, ogg_vorbis, ogg_opus, ogg_flac, flac, mp4 };

// How many bytes of the start `detect_audio_format` looks at, at the most.
inline constexpr std::size_t audio_format_head_bytes = std::size_t{64} * 1024;

// MPEG audio is taken only where two frame headers follow each other within the head (after an
// ID3v2 tag), so a large file of other data is refused after 64 KiB instead of scanned whole.
AudioFormat detect_audio_format(std::span<const std::uint8_t> head);

// The length of the ID3v2 tag a file starts with, or 0: a tag with pictures can be longer than
// the head, and the audio is then looked for after it.
std::size_t id3v2_length(std::span<const std::uint8_t> head);

} // namespace trevalo
