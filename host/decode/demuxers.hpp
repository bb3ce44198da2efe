#pragma once

#include "core/clip_filters.hpp"
#include "core/result.hpp"

#include <vector>

namespace trevalo {

// Every demuxer of the FFmpeg the clip reader decodes with, as FFmpeg names it.
//
// The host process decodes nothing: FFmpeg's format library is opened for the listing and let go
// afterwards, instead of being linked. Linked, it and the sixty-odd codec libraries it brings
// would be loaded and relocated at every start of the app, for a list only the clip dialog needs.
// The library asked for is the one of the major version the decoder is built against, so the
// list is the decoder's own.
Result<std::vector<DemuxerNames>> ffmpeg_demuxers();

} // namespace trevalo
