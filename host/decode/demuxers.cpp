/*
 * Loads FFmpeg's format library at run time, walks its demuxer iterator and returns each one's
 * names and extensions, or an error carrying the loader's message.
 */
#include "decode/demuxers.hpp"

#include <dlfcn.h>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
}

namespace trevalo {
namespace {

// The macro expands the version before quoting it, so a major of 60 gives "libavformat.so.60".
constexpr const char* format_library = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

struct LibraryClose {
  void operator()(void* library) const { ::dlclose(library); }
};

// Reading dlerror also clears it, so call this once, straight after the failed call.
std::string last_load_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

} // namespace

Result<std::vector<DemuxerNames>> ffmpeg_demuxers() {
  const std::unique_ptr<void, LibraryClose> library(
      ::dlopen(format_library, RTLD_LAZY | RTLD_LOCAL));
  if (!library) {
    return Error{"FFmpeg's format library could not be opened: " + last_load_error()};
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym answers untyped
  auto* iterate =
      reinterpret_cast<decltype(&av_demuxer_iterate)>(::dlsym(library.get(), "av_demuxer_iterate"));
  if (iterate == nullptr) {
    return Error{"FFmpeg's format library lists no demuxers: " + last_load_error()};
  }
  std::vector<DemuxerNames> demuxers;
  // The iterator keeps its position here; it must start null to begin at the first demuxer.
  void* state = nullptr;
  while (const AVInputFormat* format = iterate(&state)) {
    // A demuxer without declared extensions has a null pointer there and is still listed, with
    // empty text.
    demuxers.push_back({format->name != nullptr ? format->name : "",
                        format->extensions != nullptr ? format->extensions : ""});
  }
  return demuxers;
}

} // namespace trevalo
