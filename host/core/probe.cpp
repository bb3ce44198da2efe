#include "probe.hpp"

#include "audio_format.hpp"
#include "file_read.hpp"
#include "os_error.hpp"

#include <cerrno>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <unistd.h>
#include <vector>

namespace trevalo {
namespace {

Result<std::vector<std::uint8_t>> read_at(int fd, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n =
        ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return Error{os_error_text(errno)};
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The format the file's contents show: its first bytes, or those after a long ID3v2 tag.
Result<AudioFormat> format_of(const ReadableFile& file) {
  auto head = read_at(file.fd.get(), 0, audio_format_head_bytes);
  if (const auto* error = failure_of(head)) {
    return *error;
  }
  const auto& bytes = std::get<std::vector<std::uint8_t>>(head);
  const std::size_t tag = id3v2_length(bytes);
  if (tag == 0 || tag + 4096 <= bytes.size() || tag >= file.size) {
    return detect_audio_format(bytes);
  }
  auto after = read_at(file.fd.get(), tag, audio_format_head_bytes);
  if (const auto* error = failure_of(after)) {
    return *error;
  }
  return detect_audio_format(std::get<std::vector<std::uint8_t>>(after));
}

std::unique_ptr<TagLib::File> open_as(AudioFormat format, const char* path) {
  constexpr auto style = TagLib::AudioProperties::Accurate;
  switch (format) {
  case AudioFormat::wav:
    return std::make_unique<TagLib::RIFF::WAV::File>(path, true, style);
  case AudioFormat::aiff:
    return std::make_unique<TagLib::RIFF::AIFF::File>(path, true, style);
  case AudioFormat::mpeg:
    return std::make_unique<TagLib::MPEG::File>(path, true, style);
  case AudioFormat::ogg_vorbis:
    return std::make_unique<TagLib::Ogg::Vorbis::File>(path, true, style);
  case AudioFormat::ogg_opus:
    return std::make_unique<TagLib::Ogg::Opus::File>(path, true, style);
  case AudioFormat::ogg_flac:
    return std::make_unique<TagLib::Ogg::FLAC::File>(path, true, style);
  case AudioFormat::flac:
    return std::make_unique<TagLib::FLAC::File>(path, true, style);
  case AudioFormat::mp4:
    return std::make_unique<TagLib::MP4::File>(path, true, style);
  case AudioFormat::unknown:
    break;
  }
  return nullptr;
}

} // namespace

Result<double> probe_audio_duration(const std::string& path) {
  // TagLib says nothing about why a file failed to open, and would block on a FIFO or read a
  // device without end, so the file system is asked first. The format comes from the contents,
  // not the name: a file named .mp3 that holds no MPEG audio would have TagLib search all of it.
  auto opened = open_for_reading(path, max_clip_bytes);
  if (const auto* error = failure_of(opened)) {
    return Error{error->text};
  }
  const auto format = format_of(std::get<ReadableFile>(opened));
  if (const auto* error = failure_of(format)) {
    return *error;
  }
  const auto file = open_as(std::get<AudioFormat>(format), path.c_str());
  if (!file) {
    return Error{"unsupported or unreadable audio file"};
  }
  const TagLib::AudioProperties* properties = file->audioProperties();
  // TagLib accepts some damaged headers and then reports no format at all.
  if (properties == nullptr || !file->isValid() || properties->sampleRate() <= 0) {
    return Error{"unsupported or unreadable audio file"};
  }
  return static_cast<double>(properties->lengthInMilliseconds()) / 1000.0;
}

std::vector<std::string> tag_reader_extensions() {
  std::vector<std::string> extensions;
  for (const auto& extension : TagLib::FileRef::defaultFileExtensions()) {
    extensions.push_back(extension.to8Bit(true));
  }
  return extensions;
}

} // namespace trevalo
