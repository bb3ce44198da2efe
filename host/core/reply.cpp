/*
 * Shares one state among the copies of the function it returns, so the first answer through any
 * copy uses up the responder for them all.
 */
#include "reply.hpp"

#include <memory>

namespace trevalo {
namespace {

class OnceState {
public:
  explicit OnceState(Responder respond) : respond_(std::move(respond)) {}
  OnceState(const OnceState&) = delete;
  OnceState& operator=(const OnceState&) = delete;
  OnceState(OnceState&&) = delete;
  OnceState& operator=(OnceState&&) = delete;
  ~OnceState() {
    try {
      answer(Reply::error(abandoned_request_text));
    } catch (...) { // NOLINT(bugprone-empty-catch): a destructor must not throw
    }
  }
  void answer(Reply reply) {
    if (respond_) {
      // Emptied before the call, so a responder that comes back into `answer` finds nothing left
      // to call.
      auto respond = std::move(respond_);
      respond_ = nullptr;
      respond(std::move(reply));
    }
  }

private:
  Responder respond_;
};

} // namespace

Responder answer_once(Responder respond) {
  auto state = std::make_shared<OnceState>(std::move(respond));
  return [state](Reply reply) { state->answer(std::move(reply)); };
}

} // namespace trevalo
