/*
 * Answers questions about content types through GIO and builds the clip dialog's filters from
 * them. If FFmpeg's demuxer list is not to be had, a single filter for every file stands in, so
 * the dialog still works.
 */
#include "clip_filters.hpp"

#include "core/probe.hpp"
#include "decode/demuxers.hpp"
#include "glib_holders.hpp"

#include <cstdio>
#include <gio/gio.h>

namespace trevalo::gtk {

std::string SystemContentTypes::of_extension(const std::string& extension) const {
  // GIO guesses from a file name, so the extension gets a made-up stem: "flac" is asked as
  // "x.flac". No file is opened.
  const std::string name = "x." + extension;
  GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  // Every type is a kind of the unknown one (raw bytes), so it must not count as a claim.
  if (!type || g_content_type_is_unknown(type.get()) != FALSE) {
    return {};
  }
  return type.get();
}

bool SystemContentTypes::is_audio(const std::string& type) const {
  // The second test catches types named outside "audio/" that the database declares as kinds of an
  // audio type.
  return type.starts_with("audio/") || g_content_type_is_a(type.c_str(), "audio/*") != FALSE;
}

bool SystemContentTypes::is_a(const std::string& type, const std::string& parent) const {
  return g_content_type_is_a(type.c_str(), parent.c_str()) != FALSE;
}

std::vector<FileFilter> system_clip_filters() {
  auto demuxers = ffmpeg_demuxers();
  if (const auto* error = failure_of(demuxers)) {
    std::fprintf(stderr, "trevalo: the clip dialog offers all files only: %s\n",
                 error->text.c_str());
    return {every_file_filter};
  }
  return clip_file_filters(std::get<std::vector<DemuxerNames>>(demuxers), tag_reader_extensions(),
                           SystemContentTypes{});
}

} // namespace trevalo::gtk
