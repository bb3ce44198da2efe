/*
 * Steps through bytes one UTF-8 sequence at a time: the check stops at the first ill-formed one,
 * the conversion replaces it and goes on. In both, a non-zero length or `bad` of at least 1 moves
 * the position on, so the loops end.
 */
#include "utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace trevalo {
namespace {

// Length of the well-formed sequence starting at pos, or 0 with `bad` set to the length of the
// maximal ill-formed subpart to skip.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  bad = 1;
  if (lead < 0x80) {
    return 1;
  }
  // `need` counts the bytes after the lead. `lo` and `hi` narrow only the first of them, which is
  // enough to shut out overlongs (after E0 and F0), surrogates (after ED) and values past U+10FFFF
  // (after F4).
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2;
    lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2;
    hi = 0x9F;
  } else if (lead == 0xF0) {
    need = 3;
    lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3;
    hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) {
      bad = i;
      return 0;
    }
    const std::uint8_t b = byte(pos + i);
    const std::uint8_t min = i == 1 ? lo : 0x80;
    const std::uint8_t max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      // The byte that failed is not skipped but read again as a lead: E2 82 41 gives `bad` = 2, so
      // one U+FFFD and then "A".
      bad = i;
      return 0;
    }
  }
  return need + 1;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  std::size_t bad = 0;
  while (pos < bytes.size()) {
    const std::size_t n = sequence_length(bytes, pos, bad);
    if (n == 0) {
      return false;
    }
    pos += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  std::size_t bad = 0;
  while (pos < bytes.size()) {
    const std::size_t n = sequence_length(bytes, pos, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      pos += bad;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

} // namespace trevalo
