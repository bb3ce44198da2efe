/*
 * Checks when a show counts as changed and when a Quit may go on. The page reports its changes
 * with a revision, a save reports the revision it wrote, and `ProjectSession` weighs the two,
 * since either may arrive first; the window title follows the result. `ShowQuit` remembers the
 * time of a refused Quit, and so one object has to see the whole sequence. Both tests replay rows
 * of events on a fresh object and need no window or real clock.
 */
#include "core/project_session.hpp"
#include "core/show_quit.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace project_session_test {

// One thing that reaches the session: the page's word on its changes at a revision, or a save
// that wrote a revision.
struct Step {
  // Says which call the step stands for; `changed` matters only for `page_says`, and `revision` is
  // not used for `new_board`.
  enum { page_says, save_wrote, new_board } what;
  bool changed = false;
  std::optional<std::uint64_t> revision;
};

Step says(bool changed, std::optional<std::uint64_t> revision) {
  return {Step::page_says, changed, revision};
}
Step save(std::optional<std::uint64_t> revision) {
  return {Step::save_wrote, false, revision};
}
const Step new_board = {Step::new_board, false, std::nullopt};

TEST(ProjectSession, ChangesAreThoseNoSaveWrote) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool changed;
  };
  // A change stays open when its revision is later than the one saved: told of 6 with 5 written is
  // changed, told of 3 with 5 written is not. A save without a revision settles whatever was told
  // before it, while a change told without one after a save counts as new.
  const std::vector<Case> cases = {
      {"a change", {says(true, 3)}, true},
      {"a change, saved", {says(true, 3), save(3)}, false},
      {"a save of a later revision than the page last told of", {says(true, 3), save(5)}, false},
      {"a change during the save: the save wrote 5, the board is at 6",
       {says(true, 5), says(true, 6), save(5)},
       true},
      {"the change told only after the save ended", {says(true, 5), save(5), says(true, 6)}, true},
      {"the page's own word after the save", {says(true, 5), save(5), says(false, 5)}, false},
      {"changed back by hand", {says(true, 5), says(false, 7)}, false},
      {"a save that names no revision covers the board",
       {says(true, 5), save(std::nullopt)},
       false},
      {"a page that names no revision after a save",
       {says(true, 5), save(5), says(true, {})},
       true},
      {"a new board", {says(true, 5), new_board}, false},
      {"a change after a new board", {says(true, 5), save(5), new_board, says(true, 6)}, true},
  };
  for (const auto& [name, steps, changed] : cases) {
    ProjectSession session;
    int titles = 0;
    // Set before the first step, so that title changes caused by any step are counted.
    session.on_title_change = [&] { ++titles; };
    for (const auto& step : steps) {
      switch (step.what) {
      case Step::page_says:
        session.set_changed(step.changed, step.revision);
        break;
      case Step::save_wrote:
        session.saved("/show.trv", std::nullopt, step.revision);
        break;
      case Step::new_board:
        session.start_new();
        break;
      }
    }
    EXPECT_EQ(session.changed(), changed) << name;
    // The title carries a bullet and a blank in front exactly while there are unsaved changes.
    EXPECT_EQ(session.window_title().starts_with("\u2022 "), changed) << name;
    // Only asks that the title was announced at least once; how often is left open.
    EXPECT_GT(titles, 0) << name;
  }
}

// Quit in show mode: each row is a sequence of Quits (in show mode or not, at a time in ms), with
// whether each goes on.
TEST(ShowQuit, InShowModeOnlyASecondQuitWithinThreeSecondsGoesOn) {
  struct Quit {
    bool show_mode;
    int ms;
    bool goes_on;
  };
  struct Case {
    const char* name;
    std::vector<Quit> quits;
  };
  // The limit includes its end: 3000 ms after the ask goes on, 3001 asks again. That new ask
  // starts its own three seconds, so the Quit at 4000, 999 ms later, goes on. A Quit that goes on
  // uses up the ask, in show mode or out of it.
  const std::vector<Case> cases = {
      {"out of show mode, at once", {{false, 0, true}}},
      {"in show mode, the first asks", {{true, 0, false}}},
      {"a second within 3 s", {{true, 0, false}, {true, 2999, true}}},
      {"a second at 3 s exactly", {{true, 0, false}, {true, 3000, true}}},
      {"a second too late asks again", {{true, 0, false}, {true, 3001, false}, {true, 4000, true}}},
      {"after quitting went on, the next asks again",
       {{true, 0, false}, {true, 100, true}, {true, 200, false}}},
      {"leaving show mode forgets the ask",
       {{true, 0, false}, {false, 100, true}, {true, 200, false}}},
  };
  for (const auto& c : cases) {
    ShowQuit quit;
    for (const auto& q : c.quits) {
      // The added hour keeps these times far from the clock's zero, so a first Quit at 0 ms cannot
      // pass for one within three seconds of a default `time_point`.
      EXPECT_EQ(quit.goes_on(q.show_mode, ShowQuit::Clock::time_point{} + std::chrono::hours(1) +
                                              std::chrono::milliseconds(q.ms)),
                q.goes_on)
          << c.name << ", at " << q.ms << " ms";
    }
  }
}

} // namespace project_session_test
} // namespace trevalo
