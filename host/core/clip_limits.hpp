#pragma once

#include "page_scopes.hpp"
#include "result.hpp"

#include <cstdint>
#include <string>

// Bounds on what the clip reader (host/webext) reads and decodes for the page.
namespace trevalo {

// The most a decode makes: its samples as 32-bit floats, every channel. The same bound as a
// clip's bytes (max_clip_bytes): an hour of 48 kHz stereo decodes to 1.4 GB, so a clip may
// decode to somewhat more, never to what a small file of a long silence could ask for.
inline constexpr std::uint64_t max_decoded_bytes = std::uint64_t{2} << 30;

// The refusal of a decode that grew past `limit` bytes, in the words of a read past its limit.
inline std::string decoded_too_large_text(std::uint64_t limit) {
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  const std::string most = limit % (mib << 10) == 0 ? std::to_string(limit / (mib << 10)) + " GiB"
                                                    : std::to_string(limit / mib) + " MiB";
  return "the decoded clip is too large (over " + std::to_string(limit) +
         " bytes of samples; the most that can be decoded is " + most + ")";
}

// A piece of an open clip the page asks for: `length` bytes from byte `at`.
struct ClipRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The piece from `at` (a number the page gave) of `length` bytes, if it lies inside a clip of
// `size` bytes.
inline Result<ClipRange> range_in_clip(double at, std::uint64_t length, std::uint64_t size) {
  const auto offset = whole_number(at);
  if (!offset || *offset > size || length > size - *offset) {
    return Error{"the range lies outside the clip"};
  }
  return ClipRange{*offset, length};
}

} // namespace trevalo
