#pragma once

#include "result.hpp"

#include <string>
#include <variant>

namespace trevalo {

// Reads the clip's headers and properties (no decoding) and answers its length in seconds.
Result<double> probe_audio_duration(const std::string& path);

} // namespace trevalo
