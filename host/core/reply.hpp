#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace trevalo {

// One command's answer: a JSON value, raw bytes (clip data travels unencoded), or an error text.
struct Reply {
  struct Error {
    std::string text;
  };
  std::variant<nlohmann::json, std::vector<std::uint8_t>, Error> value;

  static Reply json(nlohmann::json v) { return Reply{std::move(v)}; }
  static Reply bytes(std::vector<std::uint8_t> v) { return Reply{std::move(v)}; }
  static Reply error(std::string text) { return Reply{Error{std::move(text)}}; }

  bool is_error() const { return std::holds_alternative<Error>(value); }
};

// Called exactly once per command call, on the main thread.
using Responder = std::function<void(Reply)>;

} // namespace trevalo
