#pragma once

// Quitting over a show: in show mode the first Quit (or the window's close button) only asks,
// without a dialog that would take the keyboard from the cue keys; a second one within a few
// seconds quits.
#include <chrono>
#include <optional>

namespace trevalo {

class ShowQuit {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto again_within = std::chrono::seconds(3);

  // Whether a Quit at `now` goes on; when it does not, the operator is asked to quit again.
  bool goes_on(bool show_mode, Clock::time_point now) {
    if (!show_mode) {
      asked_.reset();
      return true;
    }
    if (asked_ && now - *asked_ <= again_within) {
      asked_.reset();
      return true;
    }
    asked_ = now;
    return false;
  }

private:
  std::optional<Clock::time_point> asked_;
};

} // namespace trevalo
