#pragma once

#include <string>
#include <string_view>

namespace trevalo {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed sequence by U+FFFD, one replacement per maximal ill-formed subpart.
std::string to_utf8_lossy(std::string_view bytes);

} // namespace trevalo
