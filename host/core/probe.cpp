#include "probe.hpp"

#include "file_read.hpp"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

namespace trevalo {

Result<double> probe_audio_duration(const std::string& path) {
  // TagLib says nothing about why a file failed to open, and would block on a FIFO or read a
  // device without end, so the file system is asked first; TagLib needs the name to pick the
  // format, so it opens the file again by path.
  if (auto opened = open_for_reading(path, max_clip_bytes);
      const auto* error = std::get_if<Error>(&opened)) {
    return Error{error->text};
  }
  const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Accurate);
  if (file.isNull()) {
    return Error{"unsupported or unreadable audio file"};
  }
  const TagLib::AudioProperties* properties = file.audioProperties();
  // TagLib accepts some damaged headers and then reports no format at all.
  if (properties == nullptr || !file.file()->isValid() || properties->sampleRate() <= 0) {
    return Error{"unsupported or unreadable audio file"};
  }
  return static_cast<double>(properties->lengthInMilliseconds()) / 1000.0;
}

} // namespace trevalo
