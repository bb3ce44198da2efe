#pragma once

#include <cstdint>
#include <optional>

namespace trevalo {

// What the app does once a save it asked the page for has written: quit, load another project,
// start a new one.
enum class AfterSave { nothing, close, load, new_project };

// The step (closing, loading another project) that waits on a save the host asked the page for.
// Each such save carries a token of its own; only the end of that save, and only when it wrote,
// lets the step go on. An ordinary save (no token, or another one) never does, and a page that
// went away (its process ended, it was loaded again) takes the wait with it: the save it was
// asked for will never come, and a later Ctrl+S must not quit the app.
class SaveWait {
public:
  // Waits on a new save; answers the token the request for it carries.
  std::uint64_t start(AfterSave step);
  // A save ended, with the token its request carried if any: answers the step that now goes on.
  AfterSave ended(std::optional<std::uint64_t> token, bool written);
  // Nothing waits any more.
  void forget() { waiting_.reset(); }

private:
  struct Waiting {
    std::uint64_t token;
    AfterSave step;
  };
  std::optional<Waiting> waiting_;
  std::uint64_t next_token_ = 1;
};

} // namespace trevalo
