#pragma once

// The preferences the page reads and writes (the master level). Each has a check of its own: the
// page may set no other member, and no value the app could not use, so a page cannot fill the
// file or change how the window opens.
#include "preferences.hpp"
#include "result.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <variant>

namespace trevalo {

// The master fader's range in dB; null stands for silence.
inline constexpr double master_level_floor_db = -60.0;
inline constexpr double master_level_top_db = 0.0;

// The page's members that are set and hold a value their check accepts, as one object: a value
// edited by hand into something the app cannot use is left out, as if it were not set.
[[nodiscard]] nlohmann::json page_preferences(const Preferences& preferences);

// Sets one of the page's members, for the next save. A name the page may not set, or a value its
// check refuses, changes nothing and answers why.
Result<std::monostate> set_page_preference(Preferences& preferences, std::string_view name,
                                           const nlohmann::json& value);

} // namespace trevalo
