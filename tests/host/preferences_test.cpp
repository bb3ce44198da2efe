/*
 * Checks how preferences travel between memory and their file, and what the host does with the
 * window's place and with its notices. `load` reads the file and tells of trouble through a
 * callback, `set` changes one member in memory, and `save` reads the file again and lays the
 * changed members over what it finds there, so that several instances can share it. `save_soon`
 * does the same in the background and hands each outcome back through a post function. The window
 * tests turn the stored value into a place and fit it to a work area, and the last test follows
 * notices to the page.
 */
#include "core/page_notices.hpp"
#include "core/preferences.hpp"
#include "core/window_place.hpp"
#include "test_support.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace preferences_test {

using nlohmann::json;
using testing::TempDir;

// Each row goes through a load, a `set`, a save and a second load. Damage must be reported by the
// first load alone, and the file written afterwards must load without a word.
TEST(Preferences, LoadKeepsWhatItCanAndSetsDamagedFilesAside) {
  struct Case {
    const char* name;
    std::optional<std::string> file;   // nothing: no file
    std::optional<std::string> report; // what the one report says, in part
    json kept;                         // the members after a save of "window"
  };
  const json window = {{"width", 640}, {"height", 480}, {"maximized", false}};
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, std::nullopt, {{"window", window}}},
      {"empty object", "{}", std::nullopt, {{"window", window}}},
      {"unknown members kept",
       R"({"osc": {"port": 9000}, "masterLevelDb": -6, "window": {"width": 1}})",
       std::nullopt,
       {{"osc", {{"port", 9000}}}, {"masterLevelDb", -6}, {"window", window}}},
      {"not JSON", "{\"window\": ", "is damaged (it is not JSON)", {{"window", window}}},
      {"empty file", "", "is damaged (it is not JSON)", {{"window", window}}},
      {"not an object",
       "[1, 2]",
       "is damaged (it holds array, not an object)",
       {{"window", window}}},
      {"a string",
       "\"window\"",
       "is damaged (it holds string, not an object)",
       {{"window", window}}},
      {"not UTF-8", "{\"a\": \"\xFF\"}", "is damaged (it is not JSON)", {{"window", window}}},
      {"nested without end",
       std::string(100000, '['),
       "is damaged (it is nested too deeply)",
       {{"window", window}}},
  };
  for (const auto& c : cases) {
    // A fresh directory for each row keeps the `.damaged` copy of one row from changing the name
    // the next one gets.
    TempDir dir;
    const std::string path = dir.file("trevalo/preferences.json");
    // Without a file the `trevalo` directory is missing too, so the save in that row has to create
    // it.
    if (c.file) {
      std::filesystem::create_directories(dir.file("trevalo"));
      dir.write("trevalo/preferences.json", *c.file);
    }
    std::vector<std::string> reports;
    // The callback is kept beyond the load, since a later save can report as well; `reports`
    // therefore has to outlive `preferences`.
    auto preferences =
        Preferences::load(path, [&](const std::string& text) { reports.push_back(text); });
    if (c.report) {
      ASSERT_EQ(reports.size(), 1U) << c.name;
      EXPECT_NE(reports[0].find(*c.report), std::string::npos) << c.name << ": " << reports[0];
      EXPECT_NE(reports[0].find("kept as " + path +
                                ".damaged and the preferences start from "
                                "their defaults"),
                std::string::npos)
          << c.name << ": " << reports[0];
      // The copy is compared byte for byte, including the row whose contents are not UTF-8.
      EXPECT_EQ(testing::read_all(path + ".damaged"), *c.file) << c.name;
      EXPECT_EQ(preferences.get("window"), nullptr) << c.name;
    } else {
      // The message after `<<` is evaluated only when the check fails, so `reports[0]` is not
      // touched while the list is empty.
      EXPECT_TRUE(reports.empty()) << c.name << ": " << reports[0];
    }
    preferences.set("window", window);
    EXPECT_TRUE(preferences.unsaved()) << c.name;
    ASSERT_TRUE(std::holds_alternative<std::monostate>(preferences.save())) << c.name;
    EXPECT_FALSE(preferences.unsaved()) << c.name;
    EXPECT_EQ(json::parse(testing::read_all(path)), c.kept) << c.name;
    EXPECT_EQ(reports.size(), c.report ? 1U : 0U) << c.name << ": reported once";

    // Adds to the same `reports`, so the count below covers both loads and the save between them.
    auto again = Preferences::load(path, [&](const std::string& text) { reports.push_back(text); });
    ASSERT_NE(again.get("window"), nullptr) << c.name;
    EXPECT_EQ(*again.get("window"), window) << c.name;
    EXPECT_EQ(reports.size(), c.report ? 1U : 0U) << c.name << ": not reported again";
  }
}

TEST(Preferences, AnEarlierDamagedCopyIsNeverReplaced) {
  TempDir dir;
  const std::string path = dir.write("preferences.json", "first damage");
  std::vector<std::string> reports;
  const auto report = [&](const std::string& text) { reports.push_back(text); };
  // The instance is dropped at once; what counts is what loading did to the files and what it
  // reported.
  static_cast<void>(Preferences::load(path, report));
  dir.write("preferences.json", "second damage");
  static_cast<void>(Preferences::load(path, report));
  EXPECT_EQ(testing::read_all(path + ".damaged"), "first damage");
  EXPECT_EQ(testing::read_all(path + ".damaged-2"), "second damage");
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_NE(reports[1].find("kept as " + path + ".damaged-2"), std::string::npos) << reports[1];
}

TEST(Preferences, ASaveKeepsWhatAnotherInstanceWroteMeanwhile) {
  TempDir dir;
  const std::string path = dir.write("preferences.json", R"({"masterLevelDb": -3})");
  std::vector<std::string> reports;
  auto preferences =
      Preferences::load(path, [&](const std::string& text) { reports.push_back(text); });
  // Memory still holds -3 while the file now says -9. Only `window` was set here, so the save must
  // let the file's -9 stand and take in `outputDevice` as well.
  dir.write("preferences.json", R"({"masterLevelDb": -9, "outputDevice": "hdmi"})");
  preferences.set("window", {{"width", 800}, {"height", 600}});
  ASSERT_TRUE(std::holds_alternative<std::monostate>(preferences.save()));
  EXPECT_EQ(json::parse(testing::read_all(path)),
            json({{"masterLevelDb", -9},
                  {"outputDevice", "hdmi"},
                  {"window", {{"width", 800}, {"height", 600}}}}));
  ASSERT_NE(preferences.get("outputDevice"), nullptr);
  EXPECT_EQ(*preferences.get("outputDevice"), "hdmi") << "the merged file is what it holds now";

  // Damaged by someone else between two saves: set aside once, the settings of this run kept.
  preferences.set("masterLevelDb", -1);
  dir.write("preferences.json", "{");
  // This time the save itself finds the damage and reports it through the callback given to
  // `load`. The new file holds only `masterLevelDb`, the member set since the last save; `window`
  // and `outputDevice`, which went out with the earlier one, are not written again.
  ASSERT_TRUE(std::holds_alternative<std::monostate>(preferences.save()));
  EXPECT_EQ(testing::read_all(path + ".damaged"), "{");
  EXPECT_EQ(json::parse(testing::read_all(path)), json({{"masterLevelDb", -1}}));
  EXPECT_EQ(reports.size(), 1U);
}

TEST(Preferences, TwoInstancesSavingAtOnceLoseNoMemberOfEachOther) {
  TempDir dir;
  const std::string path = dir.file("preferences.json");
  constexpr int rounds = 60;
  // Each thread has its own instance and sets its own member. Reading, merging and writing must
  // act as one step between instances: if one read the file before the other wrote and wrote after
  // it, the other's member would be lost or go back to an older value.
  const auto instance = [&](const std::string& name) {
    auto preferences = Preferences::load(path, [](const std::string&) {});
    for (int round = 0; round < rounds; ++round) {
      preferences.set(name, round);
      static_cast<void>(preferences.save());
    }
  };
  std::thread window(instance, "window");
  std::thread master(instance, "masterLevelDb");
  window.join();
  master.join();
  // Both threads have ended, so the file holds the last round of each, 59.
  EXPECT_EQ(json::parse(testing::read_all(path)),
            json({{"window", rounds - 1}, {"masterLevelDb", rounds - 1}}));
}

TEST(Preferences, SavesAskedForSoonAreWrittenOnTheWritersThreadTheLatestValueWinning) {
  TempDir dir;
  for (const bool writable : {true, false}) {
    // In the second case a component of the path is an ordinary file, so the directory can never
    // be made and each save fails, whatever the user's rights.
    const std::string path =
        writable ? dir.file("preferences.json") : dir.write("a file", "") + "/preferences.json";
    auto preferences = Preferences::load(path, [](const std::string&) {});
    // Guards `posted`, which the writer's thread fills through the post function. `outcomes` needs
    // no lock, as only this thread runs the posted work.
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // The function only queues the work, as a main loop would; running it here would call the
    // callbacks on the wrong thread.
    preferences.write_in_background([&](std::function<void()> work) {
      const std::scoped_lock lock(mutex);
      posted.push_back(std::move(work));
    });
    std::vector<bool> outcomes;
    constexpr int saves = 50;
    for (int level = 0; level < saves; ++level) {
      preferences.set("masterLevelDb", -level);
      preferences.save_soon([&](const Result<std::monostate>& saved) {
        outcomes.push_back(failure_of(saved) == nullptr);
      });
    }
    EXPECT_TRUE(outcomes.empty()) << "told on the owner's thread, through the post";
    // Has to come before the loop, which reads `posted` without the lock, and before the end of
    // the block: `preferences` is declared first and so destroyed last, and a post made after
    // `mutex` and `posted` are gone would use dead objects.
    preferences.finish_writing();
    for (const auto& work : posted) {
      work();
    }
    // Each of the 50 requests gets an answer of its own, even where one write may have served
    // several of them.
    EXPECT_EQ(outcomes, std::vector<bool>(saves, writable));
    if (writable) {
      // The last level set is 49, so the file must hold -49, which is 1 - 50.
      EXPECT_EQ(json::parse(testing::read_all(path)), json({{"masterLevelDb", 1 - saves}}));
    }
  }
}

TEST(Preferences, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
  TempDir dir;
  const std::string path = dir.file("preferences.json");
  // A directory in the file's place makes reading fail for any user, where missing permissions
  // would not stop root.
  std::filesystem::create_directories(path);
  std::vector<std::string> reports;
  auto preferences =
      Preferences::load(path, [&](const std::string& text) { reports.push_back(text); });
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0], path + " could not be read (Is a directory); the preferences start from "
                               "their defaults and are not saved over it");
  preferences.set("window", {{"width", 800}, {"height", 600}});
  // A save reads the file before writing, so it fails for the same reason as the load and leaves
  // what is there untouched. Unreadable is not damaged: nothing is set aside either.
  const auto saved = preferences.save();
  ASSERT_TRUE(std::holds_alternative<Error>(saved));
  EXPECT_EQ(std::get<Error>(saved).text, path + " could not be read (Is a directory)");
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}

TEST(Preferences, NothingSetNothingWritten) {
  TempDir dir;
  const std::string path = dir.file("trevalo/preferences.json");
  auto preferences = Preferences::load(path, [](const std::string&) {});
  EXPECT_FALSE(preferences.unsaved());
  // Saving with nothing set counts as success, yet not even the directory is made.
  ASSERT_TRUE(std::holds_alternative<std::monostate>(preferences.save()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("trevalo")));
}

TEST(WindowPlace, IsReadFromWhatThePreferenceHoldsIgnoringWrongTypes) {
  struct Case {
    const char* name;
    json value;
    std::optional<WindowPlace> place;
  };
  // Width and height are required and must be positive integers in range, or there is no place at
  // all. The position is softer: unless both `x` and `y` are usable integers it is dropped and the
  // size kept. `maximized` counts only as a JSON true; "yes" and 1 read as false.
  const std::vector<Case> cases = {
      {"whole place",
       {{"x", 10}, {"y", -20}, {"width", 800}, {"height", 600}, {"maximized", true}},
       WindowPlace{Point{10, -20}, {800, 600}, true}},
      {"no position",
       {{"width", 800}, {"height", 600}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"half a position",
       {{"x", 10}, {"width", 800}, {"height", 600}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"position as text",
       {{"x", "10"}, {"y", "20"}, {"width", 800}, {"height", 600}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"position as fractions",
       {{"x", 10.5}, {"y", 2}, {"width", 800}, {"height", 600}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"maximized as text",
       {{"width", 800}, {"height", 600}, {"maximized", "yes"}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"maximized as a number",
       {{"width", 800}, {"height", 600}, {"maximized", 1}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"unknown members",
       {{"width", 800}, {"height", 600}, {"monitor", "DP-1"}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"width as text", {{"width", "800"}, {"height", 600}}, std::nullopt},
      {"no height", {{"width", 800}}, std::nullopt},
      {"zero width", {{"width", 0}, {"height", 600}}, std::nullopt},
      {"negative height", {{"width", 800}, {"height", -600}}, std::nullopt},
      {"huge width", {{"width", 1ULL << 40}, {"height", 600}}, std::nullopt},
      {"huge position",
       {{"x", -(1LL << 40)}, {"y", 0}, {"width", 800}, {"height", 600}},
       WindowPlace{std::nullopt, {800, 600}, false}},
      {"not an object", json::array({800, 600}), std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_place_from(&c.value), c.place) << c.name;
  }
  // A null pointer means that the preference is absent, unlike the row above, where it is present
  // and holds a JSON null.
  EXPECT_EQ(window_place_from(nullptr), std::nullopt) << "no preference";
  const WindowPlace place{Point{-5, 7}, {900, 700}, true};
  const json value = window_place_json(place);
  EXPECT_EQ(value,
            json({{"x", -5}, {"y", 7}, {"width", 900}, {"height", 700}, {"maximized", true}}));
  EXPECT_EQ(window_place_from(&value), place) << "written and read back";
}

TEST(WindowPlace, AFirstWindowFitsTheWorkAreaWithItsFrame) {
  struct Case {
    const char* name;
    Rect workarea;
    Size size;
  };
  const Size wanted{1200, 825};
  // The frame takes 16 from the width and 48 from the height: 1200 + 16 = 1216 and 825 + 48 = 873
  // just fit, while 800 x 600 leaves 784 x 552. Below the panel 768 - 48 = 720 is left. A 10 x 10
  // area would give negative sizes, so each side stops at 1.
  const std::vector<Case> cases = {
      {"large screen", {0, 0, 1920, 1080}, {1200, 825}},
      {"just large enough", {0, 0, 1216, 873}, {1200, 825}},
      {"800 x 600", {0, 0, 800, 600}, {784, 552}},
      {"a panel takes the top", {0, 32, 1280, 768}, {1200, 720}},
      {"absurdly small", {0, 0, 10, 10}, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_window_size(wanted, c.workarea), c.size) << c.name;
  }
}

TEST(WindowPlace, ARememberedPlaceIsKeptWithinTheWorkArea) {
  struct Case {
    const char* name;
    WindowPlace remembered;
    Rect workarea;
    WindowPlace opened;
  };
  const Rect small{0, 0, 800, 600};
  const Rect right{1920, 24, 1280, 1000};
  // The size is settled first, then the position. A size is raised to at least 320 x 240 and then
  // cut to the work area less its frame, so the area wins: 200 x 150 gives 184 x 102. The position
  // is pulled back until the frame fits, 800 - 600 - 16 = 184 across and 600 - 400 - 48 = 152
  // down, but never before the area's own corner, which is (1920, 24) on the second monitor.
  // `maximized` passes through unchanged.
  const std::vector<Case> cases = {
      {"fits as it was",
       {Point{100, 50}, {600, 400}, false},
       small,
       {Point{100, 50}, {600, 400}, false}},
      {"frame past the right and bottom edges",
       {Point{500, 400}, {600, 400}, false},
       small,
       {Point{184, 152}, {600, 400}, false}},
      {"above and left of the work area",
       {Point{-300, -10}, {600, 400}, true},
       small,
       {Point{0, 0}, {600, 400}, true}},
      {"from a larger screen",
       {Point{1500, 900}, {1800, 1000}, false},
       small,
       {Point{0, 0}, {784, 552}, false}},
      {"no position: only the size",
       {std::nullopt, {1800, 1000}, false},
       small,
       {std::nullopt, {784, 552}, false}},
      {"too small to use",
       {Point{10, 10}, {20, 30}, false},
       small,
       {Point{10, 10}, {320, 240}, false}},
      {"on a second monitor with a panel",
       {Point{1900, 0}, {1000, 800}, false},
       right,
       {Point{1920, 24}, {1000, 800}, false}},
      {"a work area smaller than the smallest window",
       {Point{0, 0}, {800, 600}, false},
       {0, 0, 200, 150},
       {Point{0, 0}, {184, 102}, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_within(c.remembered, c.workarea), c.opened) << c.name;
  }
}

// What the host says of its preferences reaches the page's notices once: a text said before any
// page has loaded waits for it, and the same text again says nothing more.
TEST(PageNoticesTest, EachTextReachesThePageOnceAndNothingIsLostBeforeIt) {
  PageNotices notices;
  std::vector<std::string> told;
  notices.say("preferences: damaged");
  notices.say("preferences: damaged");
  notices.say("the window's place is not remembered: Permission denied");
  EXPECT_TRUE(told.empty());
  // Hands over the waiting texts in the order they were said, then serves for those said later.
  // Texts already told still count as said, so the repeat on the next line adds nothing.
  notices.page_loaded([&](const std::string& text) { told.push_back(text); });
  notices.say("the window's place is not remembered: Permission denied");
  notices.say("the output device is not remembered: No space left on device");
  EXPECT_EQ(told, (std::vector<std::string>{
                      "preferences: damaged",
                      "the window's place is not remembered: Permission denied",
                      "the output device is not remembered: No space left on device",
                  }));
}

} // namespace preferences_test
} // namespace trevalo
