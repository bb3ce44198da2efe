#pragma once

// The file dialog's filters for clips, made from what the decoder reads rather than from a list
// kept by hand: a build against another FFmpeg offers what that FFmpeg reads.
#include "platform.hpp"

#include <string>
#include <vector>

namespace trevalo {

// One demuxer as FFmpeg describes it: its names and the file name extensions it claims, each a
// comma-separated list ("mov,mp4,m4a,3gp" and "mov,mp4,m4a,3gp,3g2,mj2,psp,m4b").
struct DemuxerNames {
  std::string names;
  std::string extensions;
};

// What the system's content types (the shared MIME database) say about file names.
class ContentTypes {
public:
  virtual ~ContentTypes() = default;
  // The type a file named "x.<extension>" is taken for; empty when the name says nothing.
  [[nodiscard]] virtual std::string of_extension(const std::string& extension) const = 0;
  [[nodiscard]] virtual bool is_audio(const std::string& type) const = 0;
  // Whether `type` is `parent` or a kind of it (Ogg Speex is a kind of Ogg audio).
  [[nodiscard]] virtual bool is_a(const std::string& type, const std::string& parent) const = 0;
};

inline constexpr const char* clip_filter_name = "Audio files";
inline const FileFilter every_file_filter{"All files", {}, {"*"}};

// The filters of the clip dialog: "Audio files", then "All files".
//
// The audio filter lists, lowercase, sorted and once each, every extension of an audio type that
// a demuxer takes. Many demuxers read files by their contents and claim no extension (WAV, AIFF
// and Sun audio, for one FFmpeg), and the Ogg demuxer claims only "ogg" though it reads .oga and
// .opus: so a demuxer's names count as extensions as well, and an extension that the tag reader
// knows (`tag_reader_extensions`) counts when its type is a kind of a type some demuxer claims.
std::vector<FileFilter> clip_file_filters(const std::vector<DemuxerNames>& demuxers,
                                          const std::vector<std::string>& tag_reader_extensions,
                                          const ContentTypes& types);

} // namespace trevalo
