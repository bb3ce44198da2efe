// MIDI input as the page receives it: each channel message becomes one "midi" payload with the
// channel counted from 1, and only the ports others may read from are offered as sources.
#include "core/midi_message.hpp"
#include "gtk/menu_label.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace midi_message_test {

using enum MidiEventType;
using nlohmann::json;

// The expected payload; `channel` is already the number the page sees, one more than in the event.
json payload(const std::string& type, int channel, int number, int value) {
  return {{"type", type}, {"channel", channel}, {"number", number}, {"value", value}};
}

struct Case {
  std::string what;
  MidiEvent event;
  // Empty when the message must be dropped and no payload made.
  std::optional<json> expected;
};

TEST(MidiMessageTest, EachChannelMessageBecomesItsPayload) {
  // Events count channels from 0 to 15 and payloads from 1 to 16, so 9 becomes 10 and 16 is
  // refused. A note-off gives value 0 whatever its velocity: 64 becomes 0, the same as a note-on
  // with velocity 0, so the page has one form of release to handle. A program change ignores its
  // last field, as the 99 that becomes 0 shows. Numbers and values beyond 0 to 127 are refused,
  // not clamped.
  const std::vector<Case> cases = {
      {"note-on", {note_on, 0, 60, 100}, payload("note", 1, 60, 100)},
      {"note-on on channel 16", {note_on, 15, 36, 1}, payload("note", 16, 36, 1)},
      {"note-on with velocity 0 is a note-off", {note_on, 2, 60, 0}, payload("note", 3, 60, 0)},
      {"note-off, whatever its release velocity", {note_off, 0, 60, 64}, payload("note", 1, 60, 0)},
      {"control change", {control_change, 9, 7, 127}, payload("cc", 10, 7, 127)},
      {"control change to 0", {control_change, 0, 64, 0}, payload("cc", 1, 64, 0)},
      {"program change", {program_change, 4, 12, 0}, payload("program", 5, 12, 0)},
      {"program change 0", {program_change, 0, 0, 99}, payload("program", 1, 0, 0)},
      {"note 127", {note_on, 0, 127, 127}, payload("note", 1, 127, 127)},
      {"channel 17", {note_on, 16, 60, 100}, std::nullopt},
      {"channel -1", {control_change, -1, 7, 100}, std::nullopt},
      {"note 128", {note_on, 0, 128, 100}, std::nullopt},
      {"velocity 128", {note_on, 0, 60, 128}, std::nullopt},
      {"controller -1", {control_change, 0, -1, 100}, std::nullopt},
      {"program 200", {program_change, 0, 200, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(midi_payload(c.event), c.expected) << c.what;
  }
}

// The client number the app is taken to have. The case with client 129 shows that a neighbouring
// number is still offered.
constexpr int own = 128;

// With its defaults the port is one that may be offered; a case turns off one flag at a time, so a
// refusal can be traced to that flag.
MidiPort port(int client, bool readable = true, bool subscribable = true, bool exported = true) {
  return {client, 0, "Device", "Port", readable, subscribable, exported};
}

TEST(MidiMessageTest, OnlyOtherClientsPortsThatMayBeReadAreOffered) {
  // The three flags are needed together, and the client must be neither the system's nor the app
  // itself.
  const std::vector<std::pair<std::string, std::pair<MidiPort, bool>>> cases = {
      {"a keyboard's output", {port(20), true}},
      {"another program's output", {port(129), true}},
      {"the system's timer and announcements", {port(midi_system_client), false}},
      {"the app's own port", {port(own), false}},
      {"a port that only receives", {port(20, false), false}},
      {"a port no one may connect to", {port(20, true, false), false}},
      {"a port its program keeps to itself", {port(20, true, true, false), false}},
  };
  for (const auto& [what, c] : cases) {
    EXPECT_EQ(offered_as_midi_source(c.first, own), c.second) << what;
  }
}

TEST(MidiMessageTest, SourcesAreNamedByClientPortAndAddress) {
  // The address in brackets is client:port and tells apart two devices of the same name.
  EXPECT_EQ(midi_source_label({20, 0, "Keystation 49", "Keystation 49 MIDI 1", true, true, true}),
            "Keystation 49: Keystation 49 MIDI 1 (20:0)");
  // A port named like its client is written once.
  EXPECT_EQ(midi_source_label({14, 0, "Midi Through", "Midi Through", true, true, true}),
            "Midi Through (14:0)");
  // An empty port name leaves out the colon as well, and the byte FF, which is never valid in
  // UTF-8, is replaced by U+FFFD.
  EXPECT_EQ(midi_source_label({130, 2, "Pad\xff", "", true, true, true}),
            "Pad\xEF\xBF\xBD (130:2)");
  // In the menu an underscore shows as itself, not as a mnemonic's mark.
  EXPECT_EQ(gtk::menu_label(midi_source_label({24, 0, "nano_KEY2", "_CTRL", true, true, true})),
            "nano__KEY2: __CTRL (24:0)");
}

} // namespace midi_message_test
} // namespace trevalo
