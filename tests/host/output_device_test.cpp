/*
 * Checks how a stored preference becomes an output device and how that device is then reported.
 * The pure functions are tested on their own: parsing the preference and process ids, picking
 * streams to move, wording notices, building the payload. OutputDevices is driven through its
 * events, starting with server_found, and then asked for its target, report or menu. Most tests
 * are tables run in a loop, with the case name or text streamed into the assertion so that a
 * failure names its row. No sound server is contacted; the sinks are literals.
 */
#include "core/output_device.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace output_device_test {

using nlohmann::json;

// A sink is a name, which identifies it in choices and targets, followed by a description, which
// is the text shown to people. The tests compare both, so the two must stay different here or a
// mix-up would pass unnoticed.
const Sink speakers{"alsa_output.pci.analog-stereo", "Built-in Audio Analog Stereo"};
const Sink interface { "alsa_output.usb-Focusrite", "Scarlett 2i2 USB" };

TEST(OutputDevice, TheChoiceComesFromThePreferenceOrIsTheSystemDefault) {
  struct Case {
    const char* name;
    std::optional<json> value; // nothing: no member
    std::optional<std::string> chosen;
  };
  // Only non-empty text counts as a choice. Null, empty text and values of another type give no
  // choice instead of throwing, so a damaged preference falls back to the system default.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, std::nullopt},
      {"null", json(nullptr), std::nullopt},
      {"a sink name", json("alsa_output.usb-Focusrite"), "alsa_output.usb-Focusrite"},
      {"empty text", json(""), std::nullopt},
      {"a number", json(3), std::nullopt},
      {"an object", json::object({{"name", "x"}}), std::nullopt},
  };
  for (const auto& c : cases) {
    // A null pointer stands for a missing member, which is a different input from a pointer to a
    // JSON null. Both must give no choice.
    EXPECT_EQ(output_choice_from(c.value ? &*c.value : nullptr), c.chosen) << c.name;
  }
}

TEST(OutputDevice, ProcessIdsAreWholePositiveNumbers) {
  struct Case {
    std::string text;
    std::optional<long> pid;
  };
  // The whole text must be digits: "12a" is refused for its tail and " 12" for its leading space,
  // though strtol would accept the start of both. The long row of nines does not fit a 64-bit long
  // and must give nothing, not a clamped value.
  const std::vector<Case> cases = {
      {"4242", 4242},        {"1", 1},
      {"", std::nullopt},    {"0", std::nullopt},
      {"-5", std::nullopt},  {"12a", std::nullopt},
      {" 12", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(process_id_from(c.text), c.pid) << c.text;
  }
}

TEST(OutputDevice, OnlyTheAppsStreamsElsewhereThanTheTargetMove) {
  const std::vector<long> web = {300, 301};
  struct Case {
    const char* name;
    // The members are the stream's index, the sink it plays on now and, if known, the process id
    // that owns it. With target sink 2, {5, 1, 300} moves because 300 is in web and 1 is not 2,
    // while {7, 2, 300} stays because it is already there.
    SinkInput input;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"the app's stream on another sink", {5, 1, 300}, true},
      {"the app's second web process", {6, 1, 301}, true},
      {"the app's stream already there", {7, 2, 300}, false},
      {"another program's stream", {8, 1, 999}, false},
      {"a stream whose process the server does not know", {9, 1, std::nullopt}, false},
  };
  for (const auto& c : cases) {
    // One stream goes in per call, so the result is either exactly its index or empty.
    const auto moving = streams_to_move({c.input}, web, 2);
    EXPECT_EQ(moving,
              c.moves ? std::vector<std::uint32_t>{c.input.index} : std::vector<std::uint32_t>{})
        << c.name;
  }
  // An empty process list matches no stream; it must not be read as "no filter", or other
  // programs' audio would be moved.
  EXPECT_TRUE(streams_to_move({{5, 1, 300}}, {}, 2).empty()) << "no web process yet";
}

TEST(OutputDevice, TheTargetIsTheChosenDeviceWhereItIsElseTheDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    bool server;
    std::vector<Sink> sinks;
    std::string default_sink;
    std::optional<std::string> target;
    bool available;
    std::string playing; // the description in the report
  };
  // Target and availability are separate answers. With the interface chosen but only the speakers
  // listed, the target falls back to the speakers while available is false. A server without
  // devices has no target and is not available even though nothing was chosen.
  const std::vector<Case> cases = {
      {"system default",
       std::nullopt,
       true,
       {speakers, interface},
       speakers.name,
       speakers.name,
       true,
       speakers.description},
      {"chosen and there",
       interface.name,
       true,
       {speakers, interface},
       speakers.name,
       interface.name,
       true,
       interface.description},
      {"chosen, not there",
       interface.name,
       true,
       {speakers},
       speakers.name,
       speakers.name,
       false,
       speakers.description},
      {"chosen, the server's default elsewhere",
       speakers.name,
       true,
       {speakers, interface},
       interface.name,
       speakers.name,
       true,
       speakers.description},
      {"no sound server", interface.name, false, {}, "", std::nullopt, false, ""},
      {"a server without devices", std::nullopt, true, {}, "", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    OutputDevices devices(c.chosen);
    // Without a server, server_found is not called at all, so the object is tested in its freshly
    // constructed state.
    if (c.server) {
      devices.server_found(c.sinks, c.default_sink);
    }
    const auto report = devices.report();
    // The last element compares the report's choice with the one passed in: falling back to the
    // default must not overwrite what the user chose.
    EXPECT_EQ(
        std::make_tuple(devices.target(), report.available, report.description, report.chosen),
        std::make_tuple(c.target, c.available, c.playing, c.chosen))
        << c.name;
  }
}

TEST(OutputDevice, NoticesSayWhatChangedForTheListener) {
  // The values are positional: server present, chosen name, available, then name and description
  // of the device playing, then description of the chosen one. The last two are both strings, so
  // swapping them compiles; interface_gone is the report where they differ.
  OutputReport on_interface{true,           interface.name,        true,
                            interface.name, interface.description, interface.description};
  OutputReport interface_gone{true,          interface.name,       false,
                              speakers.name, speakers.description, interface.description};
  OutputReport on_default{true, std::nullopt, true, speakers.name, speakers.description, ""};
  OutputReport no_server{false, interface.name, false, "", "", interface.description};
  OutputReport no_server_default{false, std::nullopt, false, "", "", ""};
  OutputReport no_devices{true, std::nullopt, false, "", "", ""};
  // Both texts describe the same report, interface_gone. "Is gone" needs an earlier report in
  // which the device was available; "is not there" is used at the start and when the server
  // returns without the device.
  const std::string gone =
      "The output device Scarlett 2i2 USB is gone: playing on the default device";
  const std::string missing =
      "The output device Scarlett 2i2 USB is not there: playing on the default device";
  const std::string silent = "No sound server: the board plays silently until one is there";
  struct Case {
    const char* name;
    std::optional<OutputReport> before;
    OutputReport after;
    std::optional<std::string> notice;
  };
  // A notice depends on the pair of reports, not just the later one. Repeating a state says
  // nothing, and neither does a change of choice by the user, who already knows. When the server
  // returns without the chosen device, the missing device is announced instead of the server's
  // return.
  const std::vector<Case> cases = {
      {"starts on the chosen device", std::nullopt, on_interface, std::nullopt},
      {"starts on the default", std::nullopt, on_default, std::nullopt},
      {"starts where the chosen device is not", std::nullopt, interface_gone, missing},
      {"starts without a sound server", std::nullopt, no_server, silent},
      {"the chosen device goes", on_interface, interface_gone, gone},
      {"the chosen device comes back", interface_gone, on_interface,
       "Playing on Scarlett 2i2 USB again"},
      {"the user chooses the default", on_interface, on_default, std::nullopt},
      {"the user chooses a device", on_default, on_interface, std::nullopt},
      {"the sound server goes", on_interface, no_server, silent},
      {"still no sound server", no_server, no_server, std::nullopt},
      {"the sound server comes back with the device", no_server, on_interface,
       "The sound server is back: output on Scarlett 2i2 USB"},
      {"the sound server comes back without it", no_server, interface_gone, missing},
      {"the sound server comes back, default", no_server_default, on_default,
       "The sound server is back: output on Built-in Audio Analog Stereo"},
      {"the sound server comes back with nothing to play on", no_server_default, no_devices,
       std::nullopt},
      {"still gone", interface_gone, interface_gone, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_notice(c.before, c.after), c.notice) << c.name;
  }
  // With a single report there is no earlier state to compare, so the absent device gets the "is
  // not there" wording, as it does at the start.
  EXPECT_EQ(standing_notice(on_interface), std::nullopt);
  EXPECT_EQ(standing_notice(interface_gone), missing);
  EXPECT_EQ(standing_notice(no_server), silent);

  // After the server came back, the new page names the cues that stopped with the old one.
  EXPECT_EQ(sound_server_back_restarted_text("Monitors", {}),
            "The sound server came back: the board was reloaded to play on Monitors");
  // An empty description is replaced by "the sound server", so the sentence still reads whole, and
  // the cue names are joined with commas after "stopped:".
  EXPECT_EQ(sound_server_back_restarted_text("", {"3 Rain", "5 Door"}),
            "The sound server came back: the board was reloaded to play on the sound server; "
            "stopped: 3 Rain, 5 Door");
}

TEST(OutputDevice, TheChosenDeviceKeepsItsNameWhileAway) {
  OutputDevices devices(interface.name);
  EXPECT_EQ(devices.report().chosen_description, interface.name) << "never seen: its name";
  devices.server_found({speakers, interface}, speakers.name);
  // The new list lacks the interface, so its description can only come from what was remembered at
  // server_found. The target falls back to the default given there, since this call passes none.
  devices.sinks_changed({speakers});
  EXPECT_EQ(devices.report().chosen_description, interface.description);
  EXPECT_EQ(devices.target(), speakers.name);
  devices.server_lost();
  EXPECT_EQ(devices.report().chosen_description, interface.description);
  // The remembered description belongs to the earlier choice and must not carry over to the new
  // one. The speakers were listed before, but the server has been lost since, so their name is
  // shown.
  devices.choose(speakers.name);
  EXPECT_EQ(devices.report().chosen_description, speakers.name) << "not seen since the choice";
}

TEST(OutputDevice, PayloadNamesTheDevicePlayingAndTheChoice) {
  const OutputReport gone{true,          interface.name,       false,
                          speakers.name, speakers.description, interface.description};
  EXPECT_EQ(output_payload(gone, "it went"), json({{"name", speakers.name},
                                                   {"description", speakers.description},
                                                   {"chosen", interface.name},
                                                   {"available", false},
                                                   {"notice", "it went"}}));
  // A default report gives null for the texts and the choice, not empty strings, while the notice
  // member is left out altogether when there is none.
  EXPECT_EQ(output_payload(OutputReport{}, std::nullopt), json({{"name", nullptr},
                                                                {"description", nullptr},
                                                                {"chosen", nullptr},
                                                                {"available", false}}));
}

TEST(OutputDevice, TheMenuListsTheDefaultTheDevicesAndAChoiceThatIsAway) {
  // Shares its description with the interface, so only the names can tell the two apart in the
  // menu.
  const Sink twin{"alsa_output.usb-Focusrite-2", "Scarlett 2i2 USB"};
  const Sink unnamed{"null_sink", ""};
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    std::optional<std::vector<Sink>> sinks; // nothing: no server
    std::vector<OutputMenuItem> items;
  };
  // Each item is a label and the value it selects, with empty text for the system default. When
  // two labels would be equal, both get their sink name in brackets, not just the second; an empty
  // description is replaced by the name. A chosen device that is away keeps an entry, so the
  // current choice stays visible.
  const std::vector<Case> cases = {
      {"no server", std::nullopt, std::nullopt, {{"System default", ""}}},
      {"devices by description",
       std::nullopt,
       std::vector<Sink>{speakers, interface},
       {{"System default", ""},
        {speakers.description, speakers.name},
        {interface.description, interface.name}}},
      {"two that read alike, and one without a description",
       std::nullopt,
       std::vector<Sink>{interface, twin, unnamed},
       {{"System default", ""},
        {"Scarlett 2i2 USB (alsa_output.usb-Focusrite)", interface.name},
        {"Scarlett 2i2 USB (alsa_output.usb-Focusrite-2)", twin.name},
        {"null_sink", "null_sink"}}},
      {"the chosen device away",
       interface.name,
       std::vector<Sink>{speakers},
       {{"System default", ""},
        {speakers.description, speakers.name},
        {interface.name + " (not connected)", interface.name}}},
      {"no server, a device chosen",
       interface.name,
       std::nullopt,
       {{"System default", ""}, {interface.name + " (not connected)", interface.name}}},
  };
  for (const auto& c : cases) {
    OutputDevices devices(c.chosen);
    if (c.sinks) {
      // The first sink serves as the default; the empty check is needed because front() on an
      // empty vector is undefined.
      devices.server_found(*c.sinks, c.sinks->empty() ? "" : c.sinks->front().name);
    }
    EXPECT_EQ(devices.menu_items(), c.items) << c.name;
  }
}

} // namespace output_device_test
} // namespace trevalo
