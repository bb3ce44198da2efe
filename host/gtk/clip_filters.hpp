#pragma once

#include "core/clip_filters.hpp"
#include "core/platform.hpp"

#include <string>
#include <vector>

namespace trevalo::gtk {

// The shared MIME database as GIO reads it. Needs no display.
class SystemContentTypes final : public ContentTypes {
public:
  [[nodiscard]] std::string of_extension(const std::string& extension) const override;
  [[nodiscard]] bool is_audio(const std::string& type) const override;
  [[nodiscard]] bool is_a(const std::string& type, const std::string& parent) const override;
};

// The clip dialog's filters on this system: FFmpeg's demuxers and TagLib's extensions, sorted by
// the system's content types (see clip_file_filters). When FFmpeg cannot be asked, that is
// reported on stderr and the dialog offers all files.
std::vector<FileFilter> system_clip_filters();

} // namespace trevalo::gtk
