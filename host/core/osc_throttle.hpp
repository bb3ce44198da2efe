#pragma once

// What of a flood of remote actions crosses to the page. Each action that crosses is a script run
// in the page, so a sender at thousands of messages a second would otherwise hold the board
// still. Actions cross at once while they come at a desk's pace; faster, they wait in a short
// queue and cross at a steady rate (a bucket of a few, filled at so many a second):
// - a master level replaces the one waiting: the last level of a turn wins;
// - an action the same as one waiting is that one;
// - a GO (the board's or a cue's) the same as one that crossed within the GO guard is that one,
//   as the page would take it once anyway;
// - what the queue has no room for is dropped.
// Dropped and merged actions are counted, for the operator to be told once a second.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {

class OscThrottle {
public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    // Actions that may cross at once, and the queue's room.
    std::size_t burst = 8;
    // Actions that cross in a second, once the burst is spent.
    double per_second = 100;
    Clock::duration go_guard = std::chrono::milliseconds(300);
    Clock::duration report_every = std::chrono::seconds(1);
  };

  OscThrottle() = default;
  explicit OscThrottle(Limits limits) : limits_(limits) {}

  // An action received at `now`.
  void offer(nlohmann::json action, Clock::time_point now);
  // What crosses now, in the order received.
  std::vector<nlohmann::json> take(Clock::time_point now);
  // When `take` gives what waits (a time long past when that is now); nothing while nothing
  // waits.
  [[nodiscard]] std::optional<Clock::time_point> next_turn() const;
  // The sentence for the operator once a second has passed since the first action dropped
  // ("OSC: 9,812 messages dropped in the last second"); then the count starts again.
  std::optional<std::string> report(Clock::time_point now);
  // When `report` has something to say; nothing while nothing was dropped.
  [[nodiscard]] std::optional<Clock::time_point> next_report() const;

private:
  void drop(Clock::time_point now);
  void refill(Clock::time_point now);

  Limits limits_;
  std::deque<nlohmann::json> waiting_;
  // Actions that may cross now, as of `filled_`.
  double tokens_ = static_cast<double>(limits_.burst);
  std::optional<Clock::time_point> filled_;
  // The GOs that crossed, with when, within the guard.
  std::deque<std::pair<nlohmann::json, Clock::time_point>> recent_gos_;
  std::uint64_t dropped_ = 0;
  Clock::time_point first_drop_;
};

// 9812 as "9,812".
std::string with_thousands(std::uint64_t number);

} // namespace trevalo
