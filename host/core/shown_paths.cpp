/*
 * Stores only names the conversion alters; text without an entry comes back as it is.
 */
#include "shown_paths.hpp"

#include "utf8.hpp"

namespace trevalo {

std::string ShownPaths::show(const std::string& path) {
  std::string shown = to_utf8_lossy(path);
  if (shown != path) {
    files_.insert_or_assign(shown, path);
  }
  return shown;
}

// May return `shown` itself, so the argument must outlive the reference.
const std::string& ShownPaths::file(const std::string& shown) const {
  const auto found = files_.find(shown);
  return found == files_.end() ? shown : found->second;
}

} // namespace trevalo
