#pragma once

// MIDI input as the page receives it, and which sequencer ports are offered as its sources. The
// page matches the messages to the cues' triggers and learns triggers itself.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace trevalo {

// A channel message's range: 16 channels, data bytes 0-127.
inline constexpr int midi_channels = 16;
inline constexpr int midi_max_data = 127;

enum class MidiEventType { note_on, note_off, control_change, program_change };

// One channel message as it arrives: the channel as the wire carries it (0-15), and its data
// bytes: the note and velocity, the controller and value, or the program (data2 unused).
struct MidiEvent {
  MidiEventType type;
  int channel;
  int data1;
  int data2;
};

// The page's "midi" payload: {type: "note" | "cc" | "program", channel: 1-16, number: 0-127,
// value: 0-127}. A note-off is a note with value 0 (as a note-on with velocity 0 already is),
// and a program change has value 0. Nothing for an event out of these ranges.
std::optional<nlohmann::json> midi_payload(const MidiEvent& event);

// A port of a sequencer client, as listed for the MIDI Input menu.
struct MidiPort {
  int client;
  int port;
  std::string client_name;
  std::string port_name;
  // Others may read from it and connect to it (ALSA's READ and SUBS_READ capabilities), and its
  // owner has not kept it to itself (NO_EXPORT).
  bool readable;
  bool subscribable;
  bool exported;
};

// The system client: its timer and announcement ports send no music.
inline constexpr int midi_system_client = 0;

// Whether a port is offered as a source: one that others may read from and connect to, of
// another client than the app's own and the system's.
bool offered_as_midi_source(const MidiPort& port, int own_client);

// How the menu names a source: "Keystation 49: Keystation 49 MIDI 1 (20:0)"; a port named as its
// client is named once.
std::string midi_source_label(const MidiPort& port);

} // namespace trevalo
