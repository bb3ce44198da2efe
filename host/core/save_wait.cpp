/*
 * Keeps one wait at a time: starting another replaces it, and the earlier token then matches
 * nothing.
 */
#include "save_wait.hpp"

namespace trevalo {

std::uint64_t SaveWait::start(AfterSave step) {
  waiting_ = Waiting{next_token_++, step};
  return waiting_->token;
}

AfterSave SaveWait::ended(std::optional<std::uint64_t> token, bool written) {
  if (!waiting_ || !token || *token != waiting_->token) {
    return AfterSave::nothing;
  }
  const AfterSave step = waiting_->step;
  // Cleared after a failed save too.
  waiting_.reset();
  return written ? step : AfterSave::nothing;
}

} // namespace trevalo
