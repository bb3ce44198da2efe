#pragma once

#include "clip_file.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace trevalo {

// One command's answer: a JSON value, raw bytes, an open clip whose bytes the page's side reads
// itself (clips are large), or an error text.
struct Reply {
  struct Error {
    std::string text;
  };
  std::variant<nlohmann::json, std::vector<std::uint8_t>, std::shared_ptr<ClipFile>, Error> value;

  static Reply json(nlohmann::json v) { return Reply{std::move(v)}; }
  static Reply bytes(std::vector<std::uint8_t> v) { return Reply{std::move(v)}; }
  static Reply clip(ClipFile file) { return Reply{std::make_shared<ClipFile>(std::move(file))}; }
  static Reply error(std::string text) { return Reply{Error{std::move(text)}}; }

  bool is_error() const { return std::holds_alternative<Error>(value); }
};

// Called exactly once per command call, on the main thread.
using Responder = std::function<void(Reply)>;

} // namespace trevalo
