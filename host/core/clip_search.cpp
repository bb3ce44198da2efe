#include "clip_search.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace trevalo {
namespace {

namespace fs = std::filesystem;

bool is_regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The entries of `folder` in name order; unreadable folders have none.
std::vector<fs::directory_entry> entries_of(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

} // namespace

std::vector<std::string> moved_clip_candidates(const std::string& stored,
                                               const std::string& project_path) {
  const fs::path project(project_path);
  const fs::path clip(stored);
  if (project_path.empty() || !project.is_absolute() || !clip.has_filename()) {
    return {};
  }
  const fs::path folder = project.parent_path();
  std::vector<std::string> candidates;
  const fs::path parent = clip.parent_path().filename();
  if (!parent.empty() && parent != "/" && parent != "." && parent != "..") {
    candidates.push_back((folder / parent / clip.filename()).string());
  }
  candidates.push_back((folder / clip.filename()).string());
  return candidates;
}

std::optional<std::string> find_moved_clip(const std::string& stored,
                                           const std::string& project_path) {
  std::error_code error;
  if (stored.empty() || fs::exists(fs::path(stored), error)) {
    return std::nullopt;
  }
  for (const auto& candidate : moved_clip_candidates(stored, project_path)) {
    if (candidate != stored && is_regular_file(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::map<std::string, std::string>
find_files_named(const std::string& folder, const std::vector<std::string>& names, int depth) {
  std::set<std::string> wanted(names.begin(), names.end());
  std::map<std::string, std::string> found;
  // Level by level, so that a file nearer the folder is found before one deeper down.
  std::vector<fs::path> level = {fs::path(folder)};
  for (int below = 0; below <= depth && !level.empty() && !wanted.empty(); ++below) {
    std::vector<fs::path> next;
    for (const auto& current : level) {
      for (const auto& entry : entries_of(current)) {
        std::error_code error;
        if (entry.is_symlink(error) && entry.is_directory(error)) {
          continue;
        }
        if (entry.is_directory(error)) {
          next.push_back(entry.path());
          continue;
        }
        const std::string name = entry.path().filename().string();
        if (wanted.contains(name) && entry.is_regular_file(error)) {
          found.emplace(name, entry.path().string());
          wanted.erase(name);
        }
      }
    }
    level = std::move(next);
  }
  return found;
}

} // namespace trevalo
