#pragma once

// Global MIDI bindings: messages the app keeps for the whole board (GO, stop all, fade all, and
// a controller for the master level) instead of handing them to the page as "midi" events. They
// are learnt in Audio > MIDI Bindings... and kept in the preferences ("midiBindings").
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace trevalo {

enum class MidiBinding { go, stop, fade, master };
inline constexpr std::array<MidiBinding, 4> midi_bindings_in_order = {
    MidiBinding::go, MidiBinding::stop, MidiBinding::fade, MidiBinding::master};

enum class MidiTriggerType { note, cc, program };

// A message as a slot's trigger names it: {type: "note" | "cc" | "program", channel: 1-16,
// number: 0-127}.
struct MidiTrigger {
  MidiTriggerType type;
  int channel;
  int number;

  bool operator==(const MidiTrigger&) const = default;
};

// The master level follows a controller only: its value is the fader's position.
struct MidiBindings {
  std::array<std::optional<MidiTrigger>, midi_bindings_in_order.size()> triggers{};

  [[nodiscard]] const std::optional<MidiTrigger>& operator[](MidiBinding binding) const {
    return triggers.at(static_cast<std::size_t>(binding));
  }
  std::optional<MidiTrigger>& operator[](MidiBinding binding) {
    return triggers.at(static_cast<std::size_t>(binding));
  }
  bool operator==(const MidiBindings&) const = default;
};

inline constexpr std::string_view midi_bindings_preference = "midiBindings";

// The bindings a preferences member holds: {"go": trigger, "stop": ..., "fade": ...,
// "master": trigger}; a binding that is missing or not a valid trigger (a master that is no
// controller, say) is unset.
MidiBindings midi_bindings_from(const nlohmann::json* member);
// The member for `bindings`; what else `previous` holds (a later version's bindings) is kept.
nlohmann::json midi_bindings_json(const MidiBindings& bindings, const nlohmann::json* previous);

// What a "midi" payload does under the bindings. A bound message is the app's: it never reaches
// the page, and it runs `action` when it has one (a note-off or a controller at 0 bound to GO
// runs nothing, as its note-on or press did).
struct MidiRouting {
  bool bound = false;
  std::optional<nlohmann::json> action;
};
MidiRouting route_midi(const MidiBindings& bindings, const nlohmann::json& message);

// The master level a controller's value asks for: 0 is silence, 1 to 127 go from -60 dB to
// 0 dB evenly in dB, in tenths.
double master_db_for(int value);
// Below the master fader's lowest step: the page takes it as silence. (JSON has no -infinity.)
inline constexpr double midi_master_silence_db = -100;

// The trigger a message becomes while `binding` is learnt: a note-on that is no note-off, a
// controller above 0 or a program change for GO, stop and fade; any controller message for the
// master level. Nothing for other messages, which leave the learning on.
std::optional<MidiTrigger> learnt_trigger(MidiBinding binding, const nlohmann::json& message);

// How a binding reads in the dialog, as a slot's trigger reads on the page: "Note 60, channel 1",
// "CC 7, channel 10", "Program 5, channel 1".
std::string midi_trigger_text(const MidiTrigger& trigger);

} // namespace trevalo
