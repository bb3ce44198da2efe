// Global MIDI bindings: a bound message runs GO, stop all, fade all or sets the master level and
// never reaches the page; the rest go to the page as they came. Bindings read from the
// preferences take only valid triggers, and learning takes the messages a binding can use.
#include "core/midi_bindings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace midi_bindings_test {

using nlohmann::json;
using enum MidiBinding;
using enum MidiTriggerType;

// Has the shape of the payload the page receives, with channels counted from 1.
json message(const std::string& type, int channel, int number, int value) {
  return {{"type", type}, {"channel", channel}, {"number", number}, {"value", value}};
}

// Stop and master are both controllers on channel 1 and differ only in their number, 20 and 7, so
// a routing that ignored the number would mix them up.
MidiBindings show_bindings() {
  MidiBindings bindings;
  bindings[go] = MidiTrigger{note, 1, 60};
  bindings[stop] = MidiTrigger{cc, 1, 20};
  bindings[fade] = MidiTrigger{program, 2, 5};
  bindings[master] = MidiTrigger{cc, 1, 7};
  return bindings;
}

struct Case {
  std::string what;
  json message;
  // True with no `action` means the message is swallowed: it runs nothing and is still kept from
  // the page.
  bool bound;
  std::optional<json> action;
};

TEST(MidiBindingsTest, BoundMessagesRunTheirActionAndTheRestGoToThePage) {
  const auto bindings = show_bindings();
  // A value of 0 is the release of a note or a button and runs nothing, except for the master,
  // where 0 is a level, and for the program change, which has no value to press or let go.
  const std::vector<Case> cases = {
      {"GO's note-on", message("note", 1, 60, 100), true, json{{"action", "go"}}},
      {"GO's note-off is kept from the page, and runs nothing", message("note", 1, 60, 0), true,
       std::nullopt},
      {"stop's controller pressed", message("cc", 1, 20, 127), true, json{{"action", "stop"}}},
      {"stop's controller let go", message("cc", 1, 20, 0), true, std::nullopt},
      {"fade's program change", message("program", 2, 5, 0), true, json{{"action", "fade"}}},
      {"the master controller at the top", message("cc", 1, 7, 127), true,
       json{{"action", "master"}, {"db", 0.0}}},
      {"the master controller half way", message("cc", 1, 7, 64), true,
       json{{"action", "master"}, {"db", -30.0}}},
      {"the master controller at 0: silence", message("cc", 1, 7, 0), true,
       json{{"action", "master"}, {"db", midi_master_silence_db}}},
      {"the same note on another channel", message("note", 2, 60, 100), false, std::nullopt},
      {"another note", message("note", 1, 61, 100), false, std::nullopt},
      {"a controller numbered as GO's note", message("cc", 1, 60, 100), false, std::nullopt},
      {"another program", message("program", 2, 6, 0), false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto routing = route_midi(bindings, c.message);
    EXPECT_EQ(routing.bound, c.bound) << c.what;
    EXPECT_EQ(routing.action, c.action) << c.what;
  }
  // With nothing bound, even the message that is GO in the cases above goes to the page.
  EXPECT_FALSE(route_midi(MidiBindings{}, message("note", 1, 60, 100)).bound);
}

TEST(MidiBindingsTest, TheMasterControllerSpansTheFaderEvenlyInDecibels) {
  // Value 0 is off the line and means silence. The values 1 to 127 share 60 dB over 126 steps of
  // about 0.476 dB: 64 gives -60 + 63 * 60 / 126 = -30, and 2 gives about -59.52, expected as the
  // rounded -59.5.
  EXPECT_EQ(master_db_for(0), midi_master_silence_db);
  EXPECT_EQ(master_db_for(1), -60.0);
  EXPECT_EQ(master_db_for(2), -59.5);
  EXPECT_EQ(master_db_for(64), -30.0);
  EXPECT_EQ(master_db_for(126), -0.5);
  EXPECT_EQ(master_db_for(127), 0.0);
}

TEST(MidiBindingsTest, PreferencesKeepValidBindingsAndWhatALaterVersionAdded) {
  // Only `go` is valid. `stop` has channel 17 where 16 is the last, `fade` has an unknown type,
  // and `master` has a note, which carries no level to follow. `cueNext` is a name the reader does
  // not know. One bad entry does not cost the others.
  const json member = {
      {"go", {{"type", "note"}, {"channel", 1}, {"number", 60}}},
      {"stop", {{"type", "cc"}, {"channel", 17}, {"number", 20}}},
      {"fade", {{"type", "aftertouch"}, {"channel", 1}, {"number", 1}}},
      {"master", {{"type", "note"}, {"channel", 1}, {"number", 7}}},
      {"cueNext", {{"type", "note"}, {"channel", 1}, {"number", 62}}},
  };
  MidiBindings expected;
  expected[go] = MidiTrigger{note, 1, 60};
  const auto bindings = midi_bindings_from(&member);
  EXPECT_EQ(bindings, expected);
  EXPECT_EQ(midi_bindings_from(nullptr), MidiBindings{});
  // A member of the wrong JSON type reads like a missing one: nothing is bound.
  const json not_object = json::array();
  EXPECT_EQ(midi_bindings_from(&not_object), MidiBindings{});

  auto changed = bindings;
  // `go` is valid in `member` but unset here, so it must vanish from the written JSON. `stop` and
  // `fade` vanish too, being unset in the bindings, although `member` still has their invalid
  // entries.
  changed[go].reset();
  changed[master] = MidiTrigger{cc, 16, 7};
  // Bindings unset are taken out; members the app does not know stay.
  EXPECT_EQ(midi_bindings_json(changed, &member),
            (json{{"master", {{"type", "cc"}, {"channel", 16}, {"number", 7}}},
                  {"cueNext", {{"type", "note"}, {"channel", 1}, {"number", 62}}}}));
  // Writing builds a new object and leaves the earlier one, passed by pointer, as it was.
  EXPECT_EQ(midi_bindings_from(&member), bindings) << "read again, the same";
  // With no earlier member to merge into, all four bindings survive being written and read.
  const auto written = midi_bindings_json(show_bindings(), nullptr);
  EXPECT_EQ(midi_bindings_from(&written), show_bindings());
}

TEST(MidiBindingsTest, LearningTakesTheMessagesABindingCanUse) {
  struct Learn {
    std::string what;
    MidiBinding binding;
    json message;
    std::optional<MidiTrigger> trigger;
  };
  // GO, stop and fade learn from a press, so a value of 0 is passed over and the release of a
  // button just let go is not taken for the choice. The master takes a controller at any value, as
  // a fader may rest at 0. The trigger keeps type, channel and number, not the value. A program
  // change counts although its value is 0.
  const std::vector<Learn> cases = {
      {"a note-on for GO", go, message("note", 3, 64, 90), MidiTrigger{note, 3, 64}},
      {"a note-off is not learnt", go, message("note", 3, 64, 0), std::nullopt},
      {"a controller pressed for stop", stop, message("cc", 1, 20, 1), MidiTrigger{cc, 1, 20}},
      {"a controller at 0 is not learnt for stop", stop, message("cc", 1, 20, 0), std::nullopt},
      {"a program change for fade", fade, message("program", 1, 0, 0), MidiTrigger{program, 1, 0}},
      {"a controller at any value for the master", master, message("cc", 10, 7, 0),
       MidiTrigger{cc, 10, 7}},
      {"no note for the master", master, message("note", 1, 60, 100), std::nullopt},
      {"no program change for the master", master, message("program", 1, 3, 0), std::nullopt},
      {"nothing from a message out of range", go, message("note", 0, 60, 100), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(learnt_trigger(c.binding, c.message), c.trigger) << c.what;
  }
}

TEST(MidiBindingsTest, TriggersReadAsOnThePage) {
  EXPECT_EQ(midi_trigger_text({note, 1, 60}), "Note 60, channel 1");
  EXPECT_EQ(midi_trigger_text({cc, 10, 7}), "CC 7, channel 10");
  EXPECT_EQ(midi_trigger_text({program, 16, 0}), "Program 0, channel 16");
}

} // namespace midi_bindings_test
} // namespace trevalo
