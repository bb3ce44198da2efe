#include "probe.hpp"

#include "file_io.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

namespace trevalo {

std::variant<double, ProbeError> probe_audio_duration(const std::string& path) {
  // TagLib says nothing about why a file failed to open, so ask the file system first.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return ProbeError{os_error_text(errno)};
  }
  if (S_ISDIR(info.st_mode)) {
    return ProbeError{os_error_text(EISDIR)};
  }
  const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Accurate);
  if (file.isNull()) {
    return ProbeError{"unsupported or unreadable audio file"};
  }
  const TagLib::AudioProperties* properties = file.audioProperties();
  // TagLib accepts some damaged headers and then reports no format at all.
  if (properties == nullptr || !file.file()->isValid() || properties->sampleRate() <= 0) {
    return ProbeError{"unsupported or unreadable audio file"};
  }
  return static_cast<double>(properties->lengthInMilliseconds()) / 1000.0;
}

} // namespace trevalo
