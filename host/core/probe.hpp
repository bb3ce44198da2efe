#pragma once

#include <string>
#include <variant>

namespace trevalo {

struct ProbeError {
  std::string message;
};

// Reads the clip's headers and properties (no decoding) and answers its length in seconds.
std::variant<double, ProbeError> probe_audio_duration(const std::string& path);

} // namespace trevalo
