#pragma once

#include "clip_file.hpp"
#include "result.hpp"
#include "utf8.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace trevalo {

// One command's answer: a JSON value, an open clip whose bytes the page's side reads itself
// (clips are large), or an error text.
struct Reply {
  std::variant<nlohmann::json, std::shared_ptr<ClipFile>, Error> value;

  static Reply json(nlohmann::json v) { return Reply{std::move(v)}; }
  static Reply clip(ClipFile file) { return Reply{std::make_shared<ClipFile>(std::move(file))}; }
  // Error texts echo paths, file contents and system messages; made valid UTF-8 here, they can
  // always be written as JSON.
  static Reply error(std::string_view text) { return Reply{Error{to_utf8_lossy(text)}}; }

  [[nodiscard]] bool is_error() const { return std::holds_alternative<Error>(value); }
};

// Called exactly once per command call, on the main thread.
using Responder = std::function<void(Reply)>;

inline constexpr const char* abandoned_request_text = "the request was abandoned";

// A responder that keeps the "exactly once" promise by itself: answers after the first are
// dropped, and when its last copy is destroyed unanswered (a dialog that never reported back, a
// task that was never run) it answers `abandoned_request_text`, so no page call waits forever.
Responder answer_once(Responder respond);

} // namespace trevalo
