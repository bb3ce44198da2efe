/*
 * Checks UTF-8 validation together with lossy conversion, running both on the same bytes in each
 * row. Valid input must come through unchanged; ill-formed input must be rejected and have its bad
 * parts replaced.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace utf8_test {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string lossy;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ValidatesAndReplacesIllFormedSequences) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
}

// The three bytes that encode U+FFFD, the replacement character.
const std::string fffd = "\xEF\xBF\xBD";

// Replacements follow the longest well-formed prefix. E2 82 could begin a character, so the pair
// yields one; A0 cannot follow ED, so ED A0 80 yields three, one per byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    ::testing::Values(Utf8Case{"empty", "", true, ""},
                      Utf8Case{"ascii", "clip.wav", true, "clip.wav"},
                      Utf8Case{"accented", "caf\xC3\xA9.trv", true, "caf\xC3\xA9.trv"},
                      Utf8Case{"four_byte", "\xF0\x9F\x8E\xB5", true, "\xF0\x9F\x8E\xB5"},
                      Utf8Case{"latin1_byte", "caf\xE9.trv", false, "caf" + fffd + ".trv"},
                      Utf8Case{"truncated", "a\xE2\x82", false, "a" + fffd},
                      Utf8Case{"overlong", "\xC0\xAF", false, fffd + fffd},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
                      Utf8Case{"past_max", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace utf8_test
} // namespace trevalo
