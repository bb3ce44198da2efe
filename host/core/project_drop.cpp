/*
 * Decides from the first dropped path alone whether a drop brings a project, and words the
 * question asked before it is opened.
 */
#include "project_drop.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace trevalo {

std::optional<std::string> project_in_drop(const std::vector<std::string>& paths) {
  constexpr std::string_view extension = ".trv";
  // Without the size check the subtraction below would wrap for a path shorter than the ending's
  // four bytes.
  if (paths.empty() || paths.front().size() < extension.size()) {
    return std::nullopt;
  }
  const std::string_view end =
      std::string_view(paths.front()).substr(paths.front().size() - extension.size());
  // Only ASCII capitals are folded, so "SHOW.TRV" matches whatever the locale.
  const bool project = std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
  return project ? std::optional(paths.front()) : std::nullopt;
}

std::string open_dropped_question(const std::string& path) {
  // File names are bytes; the question is text.
  return "Open " + to_utf8_lossy(std::filesystem::path(path).filename().string()) + " as the show?";
}

} // namespace trevalo
