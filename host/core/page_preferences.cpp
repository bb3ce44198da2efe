/*
 * Gives the page access to the few preferences listed in one table, where each name stands with
 * the check its values must pass. Reading and writing both go through that table: a stored value
 * that fails its check is left out of the object, while a value the page sends is refused with an
 * error and the preferences stay as they were.
 */
#include "page_preferences.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace trevalo {
namespace {

// What is wrong with a value of the member, if anything.
using Check = std::optional<std::string> (*)(const nlohmann::json& value);

struct PagePreference {
  std::string_view name;
  Check check;
};

// Both limits are themselves allowed. The error shows the type of a value that is not a number,
// but the value itself when it is out of range.
std::optional<std::string> master_level_problem(const nlohmann::json& value) {
  if (value.is_null()) {
    return std::nullopt;
  }
  const std::string expected = "expected a number from -60 to 0 (dB), or null for silence, got ";
  if (!value.is_number()) {
    return expected + value.type_name();
  }
  const auto db = value.get<double>();
  if (db < master_level_floor_db || db > master_level_top_db) {
    return expected + value.dump();
  }
  return std::nullopt;
}

// The last level above silence: where the app starts when it was left at silence.
std::optional<std::string> audible_level_problem(const nlohmann::json& value) {
  // Null is refused here first, because the check below accepts it as silence.
  if (value.is_null()) {
    return "expected a number from -60 to 0 (dB), got null";
  }
  return master_level_problem(value);
}

constexpr std::array<PagePreference, 2> page_members = {{
    {"masterLevelDb", master_level_problem},
    {"masterLevelAudibleDb", audible_level_problem},
}};

// A name as an error text shows it: the page may send any text, of any length.
std::string shown_name(std::string_view name) {
  // A name of 64 bytes is shown whole; one of 65 is cut to its first 64, followed by "...".
  constexpr std::size_t longest = 64;
  return name.size() <= longest ? std::string(name) : std::string(name.substr(0, longest)) + "...";
}

const PagePreference* member_named(std::string_view name) {
  for (const auto& member : page_members) {
    if (member.name == name) {
      return &member;
    }
  }
  return nullptr;
}

} // namespace

nlohmann::json page_preferences(const Preferences& preferences) {
  auto object = nlohmann::json::object();
  for (const auto& member : page_members) {
    const auto* value = preferences.get(member.name);
    // A check returns nothing for a good value, hence the negation.
    if (value != nullptr && !member.check(*value)) {
      object[std::string(member.name)] = *value;
    }
  }
  return object;
}

Result<std::monostate> set_page_preference(Preferences& preferences, std::string_view name,
                                           const nlohmann::json& value) {
  const auto* member = member_named(name);
  if (member == nullptr) {
    return Error{"there is no preference `" + shown_name(name) + "` the page may set"};
  }
  if (auto problem = member->check(value)) {
    // The name needs no shortening here, as it has matched one in the table.
    return Error{"invalid value of the preference `" + std::string(name) + "`: " + *problem};
  }
  preferences.set(name, value);
  return std::monostate{};
}

} // namespace trevalo
