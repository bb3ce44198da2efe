/*
 * Decides whether files dropped on the window bring a project, and words the question put before
 * opening it. The path is handed on byte for byte, while the question shows only the file's name,
 * made fit for display.
 */
#include "core/project_drop.hpp"

#include <gtest/gtest.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace project_drop_test {

TEST(ProjectDropTest, ADropBringsAProjectWhenItsFirstFileIsOne) {
  struct Case {
    std::string name;
    std::vector<std::string> paths;
    std::optional<std::string> project;
  };
  // Only the first path counts, and its extension is matched without regard to case. The lone byte
  // F6 is not valid UTF-8, yet it must come back unchanged, or the file could not be opened by
  // that path.
  const std::vector<Case> cases = {
      {"nothing", {}, std::nullopt},
      {"a project", {"/shows/show.trv"}, "/shows/show.trv"},
      {"upper case", {"/shows/SHOW.TRV"}, "/shows/SHOW.TRV"},
      {"mixed case", {"/shows/Show.Trv"}, "/shows/Show.Trv"},
      {"a clip", {"/clips/a.wav"}, std::nullopt},
      {"a project after a clip", {"/clips/a.wav", "/shows/show.trv"}, std::nullopt},
      {"a project before a clip", {"/shows/show.trv", "/clips/a.wav"}, "/shows/show.trv"},
      {"two projects", {"/shows/a.trv", "/shows/b.trv"}, "/shows/a.trv"},
      {"the extension inside the name", {"/shows/show.trv.bak"}, std::nullopt},
      {"trv without its dot", {"/clips/trv"}, std::nullopt},
      {"a name in other bytes", {"/shows/sh\xF6w.trv"}, "/shows/sh\xF6w.trv"},
      {"blanks and accents",
       {"/shows/Tromba \xC3\xA8 citt\xC3\xA0.trv"},
       "/shows/Tromba \xC3\xA8 citt\xC3\xA0.trv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(project_in_drop(c.paths), c.project) << c.name;
  }
}

TEST(ProjectDropTest, TheQuestionNamesTheFileAsText) {
  EXPECT_EQ(open_dropped_question("/shows/spring gala.trv"), "Open spring gala.trv as the show?");
  // The byte E9 is not valid UTF-8 here, so the text shows U+FFFD, the bytes EF BF BD, in its
  // place.
  EXPECT_EQ(open_dropped_question("/shows/caf\xE9.TRV"), "Open caf\xEF\xBF\xBD.TRV as the show?");
}

} // namespace project_drop_test
} // namespace trevalo
