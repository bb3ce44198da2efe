#pragma once

#include "result.hpp"

#include <string>
#include <variant>
#include <vector>

namespace trevalo {

// Reads the clip's headers and properties (no decoding) and answers its length in seconds.
Result<double> probe_audio_duration(const std::string& path);

// The file name extensions of the audio files the tag reader (TagLib) knows.
std::vector<std::string> tag_reader_extensions();

} // namespace trevalo
