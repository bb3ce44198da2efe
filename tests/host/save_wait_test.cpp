#include "core/save_wait.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace save_wait_test {

// Closing waits on the save the question asked for; only that save, written, lets it go on. The
// case that quit the app: the page misses the request (it was reloading, or its process died),
// and the user's next ordinary Ctrl+S must save and nothing more.
TEST(SaveWaitTest, OnlyTheAskedSaveWrittenLetsTheStepGoOn) {
  struct Case {
    std::string name;
    bool forget_first;
    std::optional<std::uint64_t> (*token)(std::uint64_t asked);
    bool written;
    AfterSave expected;
    bool still_waiting;
  };
  const std::vector<Case> cases = {
      {"the asked save, written", false, [](std::uint64_t t) { return std::optional(t); }, true,
       AfterSave::close, false},
      {"the asked save, failed or cancelled", false,
       [](std::uint64_t t) { return std::optional(t); }, false, AfterSave::nothing, false},
      {"an ordinary save", false, [](std::uint64_t) { return std::optional<std::uint64_t>(); },
       true, AfterSave::nothing, true},
      {"an older request's save", false, [](std::uint64_t t) { return std::optional(t - 1); }, true,
       AfterSave::nothing, true},
      {"the page went away first", true, [](std::uint64_t t) { return std::optional(t); }, true,
       AfterSave::nothing, false},
  };
  for (const auto& c : cases) {
    SaveWait wait;
    wait.start(AfterSave::load);
    const auto asked = wait.start(AfterSave::close);
    if (c.forget_first) {
      wait.forget();
    }
    EXPECT_EQ(wait.ended(c.token(asked), c.written), c.expected) << c.name;
    EXPECT_EQ(wait.ended(asked, true), c.still_waiting ? AfterSave::close : AfterSave::nothing)
        << c.name << ": then the asked save";
  }
}

} // namespace save_wait_test
} // namespace trevalo
