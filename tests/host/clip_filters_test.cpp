/*
 * Checks the filters a clip dialog offers, which are built from the decoder's demuxers, a tag
 * reader's extensions and a MIME database. The first test feeds in small hand-made tables, so that
 * the whole expected list can be written out and compared. The other two ask the real decoder and
 * the real system, so their results depend on the machine they run on; they look for particular
 * names and for order instead of comparing whole lists.
 */
#include "core/clip_filters.hpp"
#include "core/probe.hpp"
#include "decode/demuxers.hpp"
#include "gtk/clip_filters.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace clip_filters_test {

// A small MIME database: each extension's type, and each type's parent.
class TableTypes final : public ContentTypes {
public:
  // An empty text means the extension is unknown. The lookup is exact, so "OGA" finds nothing
  // here: the test that expects "oga" for it passes only when the name is put into lower case
  // before it is asked for.
  [[nodiscard]] std::string of_extension(const std::string& extension) const override {
    const auto found = types.find(extension);
    return found != types.end() ? found->second : "";
  }
  [[nodiscard]] bool is_audio(const std::string& type) const override {
    return type.starts_with("audio/");
  }
  // Climbs from the type through its parents until it meets the one asked for, counting a type as
  // its own kind. For "audio/x-m4b" and "audio/mp4" the first step fails, the second matches. A
  // type without an entry ends the climb with an empty text, so the table must hold no cycle.
  [[nodiscard]] bool is_a(const std::string& type, const std::string& parent) const override {
    for (std::string at = type; !at.empty();) {
      if (at == parent) {
        return true;
      }
      const auto up = parents.find(at);
      at = up != parents.end() ? up->second : "";
    }
    return false;
  }

  std::map<std::string, std::string> types = {
      {"mp3", "audio/mpeg"},       {"mp2", "audio/mp2"},
      {"wav", "audio/x-wav"},      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},        {"opus", "audio/x-opus+ogg"},
      {"spx", "audio/x-speex"},    {"mp4", "video/mp4"},
      {"m4a", "audio/mp4"},        {"m4b", "audio/x-m4b"},
      {"mkv", "video/x-matroska"}, {"txt", "text/plain"},
      {"wma", "audio/x-ms-wma"},   {"asf", "application/vnd.ms-asf"},
      {"aiff", "audio/x-aiff"},    {"aif", "audio/x-aiff"},
  };
  std::map<std::string, std::string> parents = {
      {"audio/x-opus+ogg", "audio/ogg"},
      {"audio/x-m4b", "audio/mp4"},
      {"audio/x-ms-wma", "application/vnd.ms-asf"},
  };
};

struct Case {
  const char* name;
  std::vector<DemuxerNames> demuxers;
  std::vector<std::string> tag_reader;
  std::vector<std::string> audio;
};

// In the case with "asf", that demuxer lists no extensions and counts by its name, whose type is
// the parent of the type of "wma"; so the tag reader's "wma" is let in. In the case after it,
// "spx" stays out because "mp3" claims no kind it belongs to.
TEST(ClipFilters, OfferTheAudioExtensionsTheDemuxersTakeThenEveryFile) {
  const TableTypes types;
  const std::vector<Case> cases = {
      {"claimed audio extensions, sorted, once each",
       {{"mp3", "mp2,mp3,m2a,mpa"}, {"mp3_alias", "mp3"}},
       {},
       {"mp2", "mp3"}},
      {"video and unknown extensions left out",
       {{"mov,mp4,m4a,3gp", "mov,mp4,m4a,3gp,3g2"}, {"matroska,webm", "mkv"}, {"tty", "txt"}},
       {},
       {"m4a"}},
      {"a demuxer that reads by contents counts by its name",
       {{"wav", ""}, {"aiff", ""}, {"s16le", ""}},
       {},
       {"aiff", "wav"}},
      {"a tag reader's extension of a kind the demuxers claim",
       {{"ogg", "ogg"}, {"mov,mp4,m4a", "mov,mp4,m4a"}, {"asf", ""}},
       {"OGA", "opus", "m4b", "wma", "ogg"},
       {"m4a", "m4b", "oga", "ogg", "opus", "wma"}},
      {"a tag reader's extension no demuxer claims a kind of",
       {{"mp3", "mp3"}},
       {"spx", "aif", "wav"},
       {"mp3"}},
      {"a tag reader's video extension", {{"mov,mp4", "mov,mp4"}}, {"mp4"}, {}},
      {"upper case, blanks and words no pattern can hold",
       {{"MP3", " Mp3 , ,wav*, o[g]g"}},
       {"op?us", ""},
       {"mp3"}},
      {"no demuxers", {}, {"oga", "wav"}, {}},
  };
  for (const auto& c : cases) {
    const auto filters = clip_file_filters(c.demuxers, c.tag_reader, types);
    ASSERT_EQ(filters.size(), 2U) << c.name;
    EXPECT_EQ(filters[0].name, "Audio files") << c.name;
    // Comparing vectors checks order and repeats as well as members.
    EXPECT_EQ(filters[0].extensions, c.audio) << c.name;
    EXPECT_TRUE(filters[0].patterns.empty()) << c.name;
    EXPECT_EQ(filters[1], (FileFilter{"All files", {}, {"*"}})) << c.name;
  }
}

TEST(ClipFilters, TheDecoderListsItsDemuxers) {
  const auto demuxers = ffmpeg_demuxers();
  // The message asks for the error alternative, which would throw if the list were held, but a
  // streamed message is evaluated only when the assertion fails.
  ASSERT_TRUE(std::holds_alternative<std::vector<DemuxerNames>>(demuxers))
      << std::get<Error>(demuxers).text;
  std::set<std::string> names;
  for (const auto& demuxer : std::get<std::vector<DemuxerNames>>(demuxers)) {
    // The whole name text goes in as one member, so the names looked up below must each be the
    // full text of some demuxer, not one word out of a comma-separated list.
    names.insert(demuxer.names);
  }
  for (const char* name : {"wav", "mp3", "ogg", "flac", "aac", "aiff"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
}

// What this system's dialog offers: the formats a show is usually made of, however the decoder
// and the MIME database name them.
TEST(ClipFilters, ThisSystemOffersTheCommonFormats) {
  const auto filters = gtk::system_clip_filters();
  ASSERT_EQ(filters.size(), 2U);
  const auto& offered = filters[0].extensions;
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
  // This finds equal neighbours only; together with the sorted order checked above, that rules out
  // any repeat. The binary searches below need the sorted order too.
  EXPECT_EQ(std::adjacent_find(offered.begin(), offered.end()), offered.end());
  for (const char* extension :
       {"oga", "opus", "aiff", "aif", "aac", "mp3", "wav", "ogg", "flac", "m4a"}) {
    EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), extension)) << extension;
  }
  for (const char* extension : {"mp4", "mkv", "txt", "trv"}) {
    EXPECT_FALSE(std::binary_search(offered.begin(), offered.end(), extension)) << extension;
  }
  std::string list;
  for (const auto& extension : offered) {
    list += extension + " ";
  }
  ::testing::Test::RecordProperty("offered", list);
}

} // namespace clip_filters_test
} // namespace trevalo
