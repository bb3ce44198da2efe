/*
 * Queues remote actions and lets them out through a token bucket, with every time passed in by the
 * caller. An offered action is merged with a like one, dropped or put at the back of the queue;
 * take first refills the tokens by the time passed, then pays one for each action from the front.
 * Merged and dropped actions share one counter, which report reads and clears. The two next_
 * methods work out due times from the same state without changing it.
 */
#include "osc_throttle.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace trevalo {
namespace {

bool is_master(const nlohmann::json& action) {
  return action.value("action", "") == "master";
}

bool is_go(const nlohmann::json& action) {
  const auto kind = action.value("action", "");
  return kind == "go" || (kind == "cue" && action.value("verb", "") == "go");
}

} // namespace

// A comma goes before a digit when the digits left, itself included, are a multiple of three: in
// 9812 that is the 8, with three left. The i > 0 test keeps 812 from becoming ",812".
std::string with_thousands(std::uint64_t number) {
  const auto digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      text += ',';
    }
    text += digits[i];
  }
  return text;
}

void OscThrottle::drop(Clock::time_point now) {
  if (dropped_ == 0) {
    first_drop_ = now;
  }
  ++dropped_;
}

void OscThrottle::offer(nlohmann::json action, Clock::time_point now) {
  // GOs are recorded in the order they crossed, so the expired ones are at the front. One exactly
  // go_guard old no longer blocks a repeat.
  while (!recent_gos_.empty() && now - recent_gos_.front().second >= limits_.go_guard) {
    recent_gos_.pop_front();
  }
  // The new level takes over the waiting one's place in the queue. This comes before the room
  // check, so a full queue still gets the latest level.
  if (is_master(action)) {
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(), is_master);
    if (waiting != waiting_.end()) {
      *waiting = std::move(action);
      drop(now);
      return;
    }
  }
  const bool repeated = std::find(waiting_.begin(), waiting_.end(), action) != waiting_.end() ||
                        (is_go(action) && std::any_of(recent_gos_.begin(), recent_gos_.end(),
                                                      [&action](const auto& crossed) {
                                                        return crossed.first == action;
                                                      }));
  if (repeated || waiting_.size() >= limits_.burst) {
    drop(now);
    return;
  }
  waiting_.push_back(std::move(action));
}

void OscThrottle::refill(Clock::time_point now) {
  // With the default limits, 25 ms adds 2.5 tokens, up to 8 at most. The first call only starts
  // the clock, as the bucket begins full.
  if (filled_ && now > *filled_) {
    const std::chrono::duration<double> passed = now - *filled_;
    tokens_ =
        std::min(static_cast<double>(limits_.burst), tokens_ + passed.count() * limits_.per_second);
  }
  if (!filled_ || now > *filled_) {
    filled_ = now;
  }
}

std::vector<nlohmann::json> OscThrottle::take(Clock::time_point now) {
  refill(now);
  std::vector<nlohmann::json> crossing;
  while (!waiting_.empty() && tokens_ >= 1) {
    tokens_ -= 1;
    // Recorded before the move below empties the front element.
    if (is_go(waiting_.front())) {
      recent_gos_.emplace_back(waiting_.front(), now);
    }
    crossing.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  return crossing;
}

std::optional<OscThrottle::Clock::time_point> OscThrottle::next_turn() const {
  if (waiting_.empty()) {
    return std::nullopt;
  }
  if (!filled_ || tokens_ >= 1) {
    return filled_.value_or(Clock::time_point{});
  }
  // With 0.25 tokens at 100 a second the wait is 7.5 ms. It is rounded up, since a time rounded
  // down would come before the token is whole.
  const std::chrono::duration<double> wait((1 - tokens_) / limits_.per_second);
  return *filled_ + std::chrono::ceil<Clock::duration>(wait);
}

std::optional<std::string> OscThrottle::report(Clock::time_point now) {
  if (dropped_ == 0 || now - first_drop_ < limits_.report_every) {
    return std::nullopt;
  }
  const auto dropped = std::exchange(dropped_, 0);
  return "OSC: " + with_thousands(dropped) + (dropped == 1 ? " message" : " messages") +
         " dropped in the last second";
}

std::optional<OscThrottle::Clock::time_point> OscThrottle::next_report() const {
  if (dropped_ == 0) {
    return std::nullopt;
  }
  return first_drop_ + limits_.report_every;
}

} // namespace trevalo
