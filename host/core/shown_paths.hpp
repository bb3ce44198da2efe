#pragma once

#include <map>
#include <string>

namespace trevalo {

// File names are bytes; the page speaks UTF-8 text. A name that is not UTF-8 is handed to the
// page in its shown form (each bad byte as U+FFFD, as GLib's display names), and the host keeps
// which file that text stands for, so that when the page names it back (to read the project it
// was started with, say) the host reaches the file that was meant, not a lossy copy of its name.
class ShownPaths {
public:
  // The text to hand over for `path`; remembered when it differs from the bytes.
  std::string show(const std::string& path);
  // The file a path from the page stands for: the one handed over as this text, else the text.
  [[nodiscard]] const std::string& file(const std::string& shown) const;

private:
  std::map<std::string, std::string> files_;
};

} // namespace trevalo
