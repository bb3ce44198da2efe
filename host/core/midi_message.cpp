/*
 * Turns one channel event into the JSON the page gets, and decides which sequencer ports are
 * offered as sources and under what label. Nothing is kept between calls.
 */
#include "midi_message.hpp"

#include "utf8.hpp"

namespace trevalo {
namespace {

bool is_data(int value) {
  return value >= 0 && value <= midi_max_data;
}

} // namespace

std::optional<nlohmann::json> midi_payload(const MidiEvent& event) {
  if (event.channel < 0 || event.channel >= midi_channels || !is_data(event.data1)) {
    return std::nullopt;
  }
  const char* type = "note";
  int value = event.data2;
  // A type without data2 has its value set to 0 here, so the range check below can't refuse the
  // event for a stray byte there. A note-on with velocity 200 is refused.
  switch (event.type) {
  case MidiEventType::note_on:
    break;
  case MidiEventType::note_off:
    value = 0;
    break;
  case MidiEventType::control_change:
    type = "cc";
    break;
  case MidiEventType::program_change:
    type = "program";
    value = 0;
    break;
  }
  if (!is_data(value)) {
    return std::nullopt;
  }
  // Wire channel 9 becomes channel 10 for the page, which counts from 1.
  return nlohmann::json{
      {"type", type}, {"channel", event.channel + 1}, {"number", event.data1}, {"value", value}};
}

bool offered_as_midi_source(const MidiPort& port, int own_client) {
  return port.client != midi_system_client && port.client != own_client && port.readable &&
         port.subscribable && port.exported;
}

std::string midi_source_label(const MidiPort& port) {
  // Names come from other programs and devices; the menu shows text.
  const auto client = to_utf8_lossy(port.client_name);
  const auto name = to_utf8_lossy(port.port_name);
  const auto where = " (" + std::to_string(port.client) + ":" + std::to_string(port.port) + ")";
  if (name.empty() || name == client) {
    return client + where;
  }
  return client + ": " + name + where;
}

} // namespace trevalo
