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

namespace {

// The files below `folder`, to `depth` folder levels beneath it, whose names are among `names`,
// nearer levels first and in name order within a level. Folder links are not followed, so a loop
// of links ends nothing.
std::vector<std::pair<fs::path, int>> files_named(const std::string& folder,
                                                  const std::set<std::string>& names, int depth) {
  std::vector<std::pair<fs::path, int>> found;
  std::vector<fs::path> level = {fs::path(folder)};
  for (int below = 0; below <= depth && !level.empty(); ++below) {
    std::vector<fs::path> next;
    for (const auto& current : level) {
      for (const auto& entry : entries_of(current)) {
        std::error_code error;
        if (entry.is_symlink(error) && entry.is_directory(error)) {
          continue;
        }
        if (entry.is_directory(error)) {
          next.push_back(entry.path());
        } else if (names.contains(entry.path().filename().string()) &&
                   entry.is_regular_file(error)) {
          found.emplace_back(entry.path(), below);
        }
      }
    }
    level = std::move(next);
  }
  return found;
}

// How many of the two paths' last components are the same, the file names included.
std::size_t common_tail(const fs::path& a, const fs::path& b) {
  const std::vector<fs::path> left(a.begin(), a.end());
  const std::vector<fs::path> right(b.begin(), b.end());
  std::size_t same = 0;
  while (same < left.size() && same < right.size() &&
         left[left.size() - 1 - same] == right[right.size() - 1 - same]) {
    ++same;
  }
  return same;
}

} // namespace

std::vector<std::optional<std::string>>
locate_clip_files(const std::string& folder, const std::vector<std::string>& stored, int depth) {
  std::set<std::string> names;
  for (const auto& path : stored) {
    names.insert(fs::path(path).filename().string());
  }
  const auto candidates = files_named(folder, names, depth);
  // Every (stored path, candidate) pair of one file name, best match first: the longest common
  // tail, then the nearer level, then the order found.
  struct Match {
    std::size_t clip;
    std::size_t candidate;
    std::size_t tail;
    int level;
  };
  std::vector<Match> matches;
  for (std::size_t clip = 0; clip < stored.size(); ++clip) {
    for (std::size_t candidate = 0; candidate < candidates.size(); ++candidate) {
      const auto tail = common_tail(fs::path(stored[clip]), candidates[candidate].first);
      if (tail > 0) {
        matches.push_back({clip, candidate, tail, candidates[candidate].second});
      }
    }
  }
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.tail != b.tail ? a.tail > b.tail : a.level < b.level;
  });
  // The best matches are handed out first; a file goes to one stored path only (and to every clip
  // stored under that same path).
  std::vector<std::optional<std::string>> found(stored.size());
  std::map<std::size_t, std::string> taken;
  for (const auto& match : matches) {
    const auto owner = taken.find(match.candidate);
    if (found[match.clip] || (owner != taken.end() && owner->second != stored[match.clip])) {
      continue;
    }
    found[match.clip] = candidates[match.candidate].first.string();
    taken.emplace(match.candidate, stored[match.clip]);
  }
  return found;
}

} // namespace trevalo
