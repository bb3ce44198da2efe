/*
 * Checks two ways of finding clips whose stored paths no longer lead to a file: guessing places
 * near the project file, and searching a folder down to a given depth. The guesses are tested
 * first as plain path arithmetic, then against real files in a temporary folder. The search runs
 * over a small tree whose names repeat at different depths, so that the ranking of the matches
 * shows in the result.
 */
#include "core/clip_search.hpp"
#include "test_support.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace clip_search_test {

using testing::TempDir;
namespace fs = std::filesystem;

// The stored path's last folder and name are tried under the project's folder first, then the name
// alone. "/door.wav" has no last folder, so it yields one candidate. An empty or relative project
// path, or a stored path without a file name, yields none.
TEST(ClipSearch, MovedClipCandidatesLieBesideTheProject) {
  struct Case {
    const char* stored;
    const char* project;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/home/ana/show/audio/door.wav",
       "/media/usb/show/show.trv",
       {"/media/usb/show/audio/door.wav", "/media/usb/show/door.wav"}},
      {"/door.wav", "/media/usb/show/show.trv", {"/media/usb/show/door.wav"}},
      {"/home/ana/show/audio/door.wav", "", {}},
      {"/home/ana/show/audio/door.wav", "relative/show.trv", {}},
      {"/home/ana/show/audio/", "/media/usb/show/show.trv", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moved_clip_candidates(c.stored, c.project), c.expected)
        << c.stored << " " << c.project;
  }
}

TEST(ClipSearch, AMovedClipIsTheFirstCandidateThatIsAFile) {
  const TempDir dir;
  fs::create_directories(dir.file("show/audio"));
  // A folder that bears a clip's name, to show that existing is not enough for a match.
  fs::create_directories(dir.file("show/bells.wav"));
  const auto project = dir.file("show/show.trv");
  const auto nested = dir.write("show/audio/door.wav", "x");
  const auto beside = dir.write("show/door.wav", "x");
  const auto phone = dir.write("show/phone.wav", "x");
  EXPECT_EQ(find_moved_clip("/gone/show/audio/door.wav", project), nested);
  // There is no show/elsewhere, so the first candidate fails and the file directly beside the
  // project is taken. In the line above both candidates exist and the nested one wins.
  EXPECT_EQ(find_moved_clip("/gone/elsewhere/door.wav", project), beside);
  EXPECT_EQ(find_moved_clip("/gone/audio/phone.wav", project), phone);
  EXPECT_EQ(find_moved_clip("/gone/audio/missing.wav", project), std::nullopt);
  EXPECT_EQ(find_moved_clip("/gone/audio/bells.wav", project), std::nullopt)
      << "a folder is no clip";
  EXPECT_EQ(find_moved_clip(nested, project), std::nullopt) << "a clip still there stays";
  EXPECT_EQ(find_moved_clip("/gone/audio/door.wav", ""), std::nullopt);
}

TEST(ClipSearch, ClipsAreLocatedTwoLevelsDownByTheLongestCommonTailThenTheShallowest) {
  const TempDir dir;
  fs::create_directories(dir.file("a/b/c"));
  fs::create_directories(dir.file("z"));
  const auto top = dir.write("door.wav", "x");
  const auto a_door = dir.write("a/door.wav", "x");
  const auto level1 = dir.write("z/phone.wav", "x");
  dir.write("a/b/phone.wav", "x");
  const auto level2 = dir.write("a/b/bell.wav", "x");
  dir.write("a/b/c/deep.wav", "x");
  // The link leads back to the top of the tree. Were it followed, a/loop/door.wav would turn up as
  // one more door.wav within the depth searched, though it is the same file as the top one.
  fs::create_directory_symlink(dir.file(""), dir.file("a/loop"));
  using Found = std::vector<std::optional<std::string>>;
  struct Case {
    std::string name;
    std::vector<std::string> stored;
    Found found;
  };
  // With depth 2, a/b/bell.wav is still reached and a/b/c/deep.wav is not. In the last case the
  // first path shares "a/door.wav" with a file and takes it, the second gets the remaining
  // door.wav, and the third finds none left; the fourth repeats the first path and so gets the
  // same file again.
  const std::vector<Case> cases = {
      {"the name alone: the shallowest, to two levels down",
       {"/gone/door.wav", "/gone/phone.wav", "/gone/bell.wav", "/gone/deep.wav", "/gone/none.wav"},
       {top, level1, level2, std::nullopt, std::nullopt}},
      {"a longer common tail wins over a shallower file", {"/show/a/door.wav"}, {a_door}},
      {"two clips of one name from different folders get different files",
       {"/showA/a/door.wav", "/showB/x/door.wav"},
       {a_door, top}},
      {"no file is given twice unless the stored paths agree",
       {"/showA/a/door.wav", "/showB/x/door.wav", "/showC/y/door.wav", "/showA/a/door.wav"},
       {a_door, top, std::nullopt, a_door}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(locate_clip_files(dir.file(""), c.stored, 2), c.found) << c.name;
  }
  // A folder that cannot be searched still yields one empty answer for the path asked about, so
  // answers and paths keep matching by position.
  EXPECT_EQ(locate_clip_files(dir.file("missing"), {"/x/door.wav"}, 2), Found{std::nullopt});
}

} // namespace clip_search_test
} // namespace trevalo
