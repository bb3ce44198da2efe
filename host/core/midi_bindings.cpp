/*
 * Converts MIDI bindings to and from JSON and turns incoming messages into actions. Stored
 * triggers and live messages pass through the same trigger_from check, so routing is a plain
 * comparison of type, channel and number. A message's value is read separately and decides whether
 * a matched binding acts, or which level the master takes. Malformed input yields an empty result
 * instead of an exception.
 */
#include "midi_bindings.hpp"

#include "midi_message.hpp"

#include <cmath>
#include <cstdint>

namespace trevalo {
namespace {

// Indexed by the enum's numeric value, so the order must match it. The size follows
// midi_bindings_in_order: a binding added there without a name here still compiles, but gets an
// empty name.
constexpr std::array<std::string_view, midi_bindings_in_order.size()> binding_names = {
    "go", "stop", "fade", "master"};
// Also indexed by enum value; type_named casts the position found here back to the enum, so
// reordering changes what stored names mean.
constexpr std::array<std::string_view, 3> type_names = {"note", "cc", "program"};
// The master fader's range, as the page's (MASTER_FLOOR_DB to 0 dB).
constexpr double master_floor_db = -60;

std::string_view name_of(MidiBinding binding) {
  return binding_names.at(static_cast<std::size_t>(binding));
}

std::string_view name_of(MidiTriggerType type) {
  return type_names.at(static_cast<std::size_t>(type));
}

std::optional<MidiTriggerType> type_named(const nlohmann::json& value) {
  if (!value.is_string()) {
    return std::nullopt;
  }
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < type_names.size(); ++i) {
    if (text == type_names.at(i)) {
      return static_cast<MidiTriggerType>(i);
    }
  }
  return std::nullopt;
}

// Yields nothing when the member is missing, is not an integer (64.0 is refused too) or lies
// outside low to high, both ends included. The range is checked in 64 bits, before narrowing to
// int could bring a huge number back into range.
std::optional<int> integer_in(const nlohmann::json& object, const char* name, int low, int high) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) {
    return std::nullopt;
  }
  const auto value = found->get<std::int64_t>();
  if (value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// A trigger as the page writes one, or a message as the host hands it over (its value aside).
std::optional<MidiTrigger> trigger_from(const nlohmann::json& value) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  const auto type = value.find("type");
  const auto kind = type != value.end() ? type_named(*type) : std::nullopt;
  const auto channel = integer_in(value, "channel", 1, midi_channels);
  const auto number = integer_in(value, "number", 0, midi_max_data);
  if (!kind || !channel || !number) {
    return std::nullopt;
  }
  return MidiTrigger{*kind, *channel, *number};
}

nlohmann::json trigger_json(const MidiTrigger& trigger) {
  return {
      {"type", name_of(trigger.type)}, {"channel", trigger.channel}, {"number", trigger.number}};
}

// Whether a bound message asks for its binding's action now: a note-off or a controller let go
// (value 0) does not.
bool presses(const MidiTrigger& trigger, int value) {
  return trigger.type == MidiTriggerType::program || value > 0;
}

} // namespace

// An invalid entry leaves only its own binding unset; the others are still read.
MidiBindings midi_bindings_from(const nlohmann::json* member) {
  MidiBindings bindings;
  if (member == nullptr || !member->is_object()) {
    return bindings;
  }
  for (const auto binding : midi_bindings_in_order) {
    const auto found = member->find(name_of(binding));
    if (found == member->end()) {
      continue;
    }
    auto trigger = trigger_from(*found);
    // The master needs a level that varies, so a note or program trigger stored for it is dropped.
    if (trigger && (binding != MidiBinding::master || trigger->type == MidiTriggerType::cc)) {
      bindings[binding] = trigger;
    }
  }
  return bindings;
}

nlohmann::json midi_bindings_json(const MidiBindings& bindings, const nlohmann::json* previous) {
  // Starting from the previous object keeps members this code does not know; a binding that is now
  // unset is erased below, or its old trigger would survive.
  auto member = previous != nullptr && previous->is_object() ? *previous : nlohmann::json::object();
  for (const auto binding : midi_bindings_in_order) {
    const std::string name(name_of(binding));
    if (const auto& trigger = bindings[binding]) {
      member[name] = trigger_json(*trigger);
    } else {
      member.erase(name);
    }
  }
  return member;
}

MidiRouting route_midi(const MidiBindings& bindings, const nlohmann::json& message) {
  const auto trigger = trigger_from(message);
  const auto value =
      message.is_object() ? integer_in(message, "value", 0, midi_max_data) : std::nullopt;
  if (!trigger || !value) {
    return {};
  }
  for (const auto binding : midi_bindings_in_order) {
    // An unset binding never matches, because trigger holds a value here. If two bindings share a
    // trigger, the first in midi_bindings_in_order wins.
    if (bindings[binding] != trigger) {
      continue;
    }
    // Handled before the press test, since value 0 is a real position for the master: silence.
    if (binding == MidiBinding::master) {
      return {true, nlohmann::json{{"action", "master"}, {"db", master_db_for(*value)}}};
    }
    if (!presses(*trigger, *value)) {
      // The message belongs to a binding, so it counts as matched, but letting go triggers no
      // action.
      return {true, std::nullopt};
    }
    return {true, nlohmann::json{{"action", name_of(binding)}}};
  }
  return {};
}

double master_db_for(int value) {
  if (value <= 0) {
    return midi_master_silence_db;
  }
  if (value >= midi_max_data) {
    return 0;
  }
  // Spreads 1 to the maximum evenly over -60 to 0 dB; 0 is kept apart for silence. With a maximum
  // of 127, value 64 gives -60 + 60 * 63 / 126 = -30. The floor is a double, so nothing is lost to
  // integer division before the rounding to 0.1 dB.
  const double db = master_floor_db - master_floor_db * (value - 1) / (midi_max_data - 1);
  return std::round(db * 10) / 10;
}

std::optional<MidiTrigger> learnt_trigger(MidiBinding binding, const nlohmann::json& message) {
  const auto trigger = trigger_from(message);
  const auto value =
      message.is_object() ? integer_in(message, "value", 0, midi_max_data) : std::nullopt;
  if (!trigger || !value) {
    return std::nullopt;
  }
  // A controller is accepted for the master even at value 0, as it may be learnt while moving to
  // its lowest position.
  if (binding == MidiBinding::master) {
    return trigger->type == MidiTriggerType::cc ? trigger : std::nullopt;
  }
  // Ignoring releases keeps the note-off of an earlier key from being learnt in place of the next
  // press.
  return presses(*trigger, *value) ? trigger : std::nullopt;
}

std::string midi_trigger_text(const MidiTrigger& trigger) {
  // Display names in the same enum order as type_names; a new trigger type needs an entry in both,
  // or at() throws.
  constexpr std::array<const char*, 3> kinds = {"Note", "CC", "Program"};
  return std::string(kinds.at(static_cast<std::size_t>(trigger.type))) + " " +
         std::to_string(trigger.number) + ", channel " + std::to_string(trigger.channel);
}

} // namespace trevalo
