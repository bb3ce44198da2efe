/*
 * Works out which extensions the clip dialog's audio filter offers. The words that demuxers claim
 * are pooled and looked up as content types, and those of an audio type are listed. The tag
 * reader's extensions come second, because they are judged against the types gathered in that
 * first pass.
 */
#include "clip_filters.hpp"

#include <algorithm>
#include <set>
#include <sstream>

namespace trevalo {
namespace {

// A word that can stand in a file pattern as it is: letters, digits and a few marks, nothing a
// pattern would read as a wildcard or a class.
bool usable(const std::string& word) {
  // all_of holds for an empty word, so that case is refused separately. Capitals fail, so callers
  // lowercase first.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
  });
}

std::string lowercase(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return word;
}

void add_words(const std::string& list, std::set<std::string>& words) {
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    item.erase(0, item.find_first_not_of(' '));
    // For an item of spaces only, the line above has emptied it; npos + 1 then wraps to 0 and the
    // erase does nothing.
    item.erase(item.find_last_not_of(' ') + 1);
    if (auto word = lowercase(item); usable(word)) {
      words.insert(std::move(word));
    }
  }
}

} // namespace

std::vector<FileFilter> clip_file_filters(const std::vector<DemuxerNames>& demuxers,
                                          const std::vector<std::string>& tag_reader_extensions,
                                          const ContentTypes& types) {
  std::set<std::string> claimed;
  for (const auto& demuxer : demuxers) {
    add_words(demuxer.names, claimed);
    add_words(demuxer.extensions, claimed);
  }
  std::set<std::string> audio;
  std::set<std::string> claimed_types;
  for (const auto& word : claimed) {
    const std::string type = types.of_extension(word);
    if (type.empty()) {
      continue;
    }
    // Recorded before the audio test, so a type that is not audio itself can still serve as a
    // parent below.
    claimed_types.insert(type);
    if (types.is_audio(type)) {
      audio.insert(word);
    }
  }
  for (const auto& extension : tag_reader_extensions) {
    const std::string word = lowercase(extension);
    if (!usable(word) || audio.contains(word)) {
      continue;
    }
    const std::string type = types.of_extension(word);
    // An extension no demuxer claims, such as "oga", joins when its audio type is a kind of one
    // that was claimed, for instance through "ogg".
    if (!type.empty() && types.is_audio(type) &&
        std::any_of(claimed_types.begin(), claimed_types.end(),
                    [&](const std::string& parent) { return types.is_a(type, parent); })) {
      audio.insert(word);
    }
  }
  return {
      FileFilter{clip_filter_name, {audio.begin(), audio.end()}},
      every_file_filter,
  };
}

} // namespace trevalo
