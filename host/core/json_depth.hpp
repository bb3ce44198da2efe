#pragma once

#include <string_view>

namespace trevalo {

// Depth of the deepest array or object in JSON text, counted without parsing, so that a hostile
// nesting is refused before any recursive code (the writer of a value, for one) sees it.
// Brackets inside strings do not count; the text itself is checked by the parser afterwards.
int json_nesting_depth(std::string_view text);

} // namespace trevalo
