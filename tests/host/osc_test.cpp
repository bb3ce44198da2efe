// OSC remote control: which packets fire which action of the board, and that a malformed packet,
// from anyone on the network, is counted and refused whole without a read past its end.
#include "core/osc_packet.hpp"
#include "core/osc_remote.hpp"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace osc_test {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;
using namespace std::string_literals;

// Packets written byte by byte, as a sender would.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes raw(const std::string& text) {
  return {text.begin(), text.end()};
}

// A string ended with a NUL and padded to 4 bytes.
Bytes str(const std::string& text) {
  Bytes bytes = raw(text);
  bytes.resize((text.size() / 4 + 1) * 4, 0);
  return bytes;
}

Bytes word(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24U), static_cast<std::uint8_t>(value >> 16U),
          static_cast<std::uint8_t>(value >> 8U), static_cast<std::uint8_t>(value)};
}
Bytes i32(std::int32_t value) {
  return word(std::bit_cast<std::uint32_t>(value));
}
Bytes f32(float value) {
  return word(std::bit_cast<std::uint32_t>(value));
}

Bytes message(const std::string& address, const std::string& tags = ",", const Bytes& args = {}) {
  return str(address) + str(tags) + args;
}

Bytes bundle(const std::vector<Bytes>& elements) {
  Bytes bytes = str("#bundle") + word(0) + word(1); // the time tag "immediately"
  for (const auto& element : elements) {
    bytes = bytes + word(static_cast<std::uint32_t>(element.size())) + element;
  }
  return bytes;
}

// `depth` bundles, each holding the next, the innermost holding `inner`.
Bytes nested(int depth, const Bytes& inner) {
  Bytes bytes = inner;
  for (int i = 0; i < depth; ++i) {
    bytes = bundle({bytes});
  }
  return bytes;
}

std::vector<json> actions_of(const Bytes& packet) {
  OscRemote remote;
  return remote.receive(packet);
}

json go() {
  return {{"action", "go"}};
}
json cue(int number, const std::string& verb) {
  return {{"action", "cue"}, {"cue", number}, {"verb", verb}};
}
json master(double db) {
  return {{"action", "master"}, {"db", db}};
}

struct Good {
  std::string what;
  Bytes packet;
  std::vector<json> actions;
};

TEST(OscRemoteTest, EachAddressRunsItsAction) {
  const std::vector<Good> cases = {
      {"GO", message("/trevalo/go"), {go()}},
      {"stop all", message("/trevalo/stop"), {{{"action", "stop"}}}},
      {"fade all", message("/trevalo/fade"), {{{"action", "fade"}}}},
      {"a cue's go", message("/trevalo/cue/2/go"), {cue(2, "go")}},
      {"a cue's stop", message("/trevalo/cue/12/stop"), {cue(12, "stop")}},
      {"a cue's fade", message("/trevalo/cue/100/fade"), {cue(100, "fade")}},
      {"master as a float", message("/trevalo/master", ",f", f32(-6.5F)), {master(-6.5)}},
      {"master as an int", message("/trevalo/master", ",i", i32(-12)), {master(-12)}},
      {"master at 0 dB", message("/trevalo/master", ",i", i32(0)), {master(0)}},
      {"no type tag string, as older senders write", str("/trevalo/go"), {go()}},
      {"a button's press (1)", message("/trevalo/go", ",f", f32(1.0F)), {go()}},
      {"a button's release (0.0) fires nothing", message("/trevalo/go", ",f", f32(0.0F)), {}},
      {"a button's release (0) fires nothing", message("/trevalo/cue/3/go", ",i", i32(0)), {}},
      {"a toggle's off (F) fires nothing", message("/trevalo/stop", ",F"), {}},
      {"a toggle's on (T)", message("/trevalo/stop", ",T"), {{{"action", "stop"}}}},
      {"a string argument", message("/trevalo/go", ",s", str("now")), {go()}},
      {"a bundle, in order",
       bundle({message("/trevalo/cue/1/stop"), message("/trevalo/cue/4/go")}),
       {cue(1, "stop"), cue(4, "go")}},
      {"a bundle in a bundle",
       bundle({bundle({message("/trevalo/master", ",f", f32(-3.0F))}), message("/trevalo/go")}),
       {master(-3), go()}},
      {"an empty bundle", bundle({}), {}},
      {"bundles nested as deep as they may",
       nested(max_osc_bundle_depth, message("/trevalo/go")),
       {go()}},
      {"a bundle with one unknown message keeps the others",
       bundle({message("/other/go"), message("/trevalo/go")}),
       {go()}},
      {"a message with a blob is skipped, the rest kept",
       bundle({message("/trevalo/stop", ",b", word(4) + raw("abcd")), message("/trevalo/go")}),
       {go()}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(actions_of(c.packet), c.actions) << c.what;
  }
}

struct Refused {
  std::string what;
  Bytes packet;
  std::string problem;
};

// Each packet asks for nothing, is counted as `kind` and leaves `problem` to be told.
void expect_refused(const std::vector<Refused>& cases, std::uint64_t OscCounts::*kind) {
  for (const auto& c : cases) {
    OscRemote remote;
    EXPECT_TRUE(remote.receive(c.packet).empty()) << c.what;
    EXPECT_EQ(remote.counts().*kind, 1U) << c.what;
    EXPECT_EQ(remote.counts().malformed + remote.counts().ignored, 1U) << c.what;
    EXPECT_EQ(remote.last_problem(), c.problem) << c.what;
  }
}

TEST(OscRemoteTest, MalformedPacketsAreCountedAndRefusedWhole) {
  const Bytes go_message = message("/trevalo/go");
  const std::string address_cut = "the packet is malformed: its address is not ended and padded "
                                  "within the packet";
  const std::string element_cut =
      "the packet is malformed: a bundle element runs past the end of the packet";
  expect_refused(
      {
          {"empty", {}, "the packet is malformed: it is empty"},
          {"truncated inside the address", Bytes(go_message.begin(), go_message.begin() + 8),
           address_cut},
          {"truncated before its argument", message("/trevalo/master", ",f"),
           "the packet is malformed: an argument runs past the end of the packet"},
          {"length not a multiple of 4", go_message + raw("x"),
           "the packet is malformed: its length is not a multiple of 4"},
          {"address without its NUL", raw("/trevalo/go!"), address_cut},
          {"no comma in the type tags", str("/trevalo/go") + str("f") + f32(1.0F),
           "the packet is malformed: its type tag string does not start with a comma"},
          {"string not padded to 4 bytes", raw("/trevalo/goo\0,\0\0"s), address_cut},
          {"padding that is not NUL", raw("/trevalo/go\0"s) + raw(",\0x\0"s),
           "the packet is malformed: its type tags are not ended and padded within the packet"},
          {"a string argument without its NUL", message("/trevalo/go", ",s", raw("abcd")),
           "the packet is malformed: a string argument is not ended and padded within the "
           "packet"},
          {"bytes after the arguments", message("/trevalo/go") + i32(1),
           "the packet is malformed: bytes follow the last argument its type tags name"},
          {"neither message nor bundle", str("trevalo/go") + str(","),
           "the packet is malformed: it is neither a message nor a bundle"},
          {"a '#' that is no bundle", str("#bundles") + word(0) + word(0),
           "the packet is malformed: it starts with '#' but is no bundle"},
          {"bundle without its time tag", str("#bundle"),
           "the packet is malformed: a bundle has no time tag"},
          {"bundle element of a huge size", str("#bundle") + word(0) + word(1) + word(0xFFFFFFF0U),
           element_cut},
          {"bundle element of a negative size", bundle({go_message}) + word(0x80000000U),
           element_cut},
          {"bundle element larger than what is left",
           str("#bundle") + word(0) + word(1) + word(64) + go_message, element_cut},
          {"bundle element's size cut short", str("#bundle") + word(0) + word(1) + raw("\0\0"s),
           "the packet is malformed: its length is not a multiple of 4"},
          {"bundle element of size 0", str("#bundle") + word(0) + word(1) + word(0),
           "the packet is malformed: it is empty"},
          {"bundle element not a multiple of 4",
           str("#bundle") + word(0) + word(1) + word(2) + raw("/a\0\0"s),
           "the packet is malformed: its length is not a multiple of 4"},
          {"a malformed message in a bundle refuses the bundle",
           bundle({go_message, raw("/x\0\0"s) + raw("f\0\0\0"s)}),
           "the packet is malformed: its type tag string does not start with a comma"},
          {"bundles nested too deeply", nested(max_osc_bundle_depth + 1, go_message),
           "the packet is malformed: its bundles are nested too deeply"},
      },
      &OscCounts::malformed);
}

TEST(OscRemoteTest, MessagesThatNameNothingOfTheAppAreCountedAndIgnored) {
  const std::string no_cue = " names no cue: cues are numbered from 1, without leading zeros";
  const std::string one_level = "/trevalo/master takes one argument, the level in dB";
  const std::string finite = "/trevalo/master takes a finite level in dB";
  expect_refused(
      {
          {"unknown address", message("/trevalo/play"),
           "\"/trevalo/play\" is not an address of the app"},
          {"another program's address", message("/cue/1/go"),
           "\"/cue/1/go\" is not an address of the app"},
          {"cue 0", message("/trevalo/cue/0/go"), "\"/trevalo/cue/0/go\"" + no_cue},
          {"cue \"x\"", message("/trevalo/cue/x/go"), "\"/trevalo/cue/x/go\"" + no_cue},
          {"cue with a leading zero", message("/trevalo/cue/02/go"),
           "\"/trevalo/cue/02/go\"" + no_cue},
          {"cue -1", message("/trevalo/cue/-1/go"), "\"/trevalo/cue/-1/go\"" + no_cue},
          {"cue of a huge number", message("/trevalo/cue/99999999999999999999/go"),
           "\"/trevalo/cue/99999999999999999999/go\"" + no_cue},
          {"cue without a verb", message("/trevalo/cue/2"),
           "\"/trevalo/cue/2\" is not an address of the app"},
          {"cue with an unknown verb", message("/trevalo/cue/2/play"),
           "\"/trevalo/cue/2/play\" is not an address of the app"},
          {"address with a trailing slash", message("/trevalo/go/"),
           "\"/trevalo/go/\" is not an address of the app"},
          {"address not UTF-8", message("/trevalo/g\xff"),
           "\"/trevalo/g\xEF\xBF\xBD\" is not an address of the app"},
          {"master without a level", message("/trevalo/master"), one_level},
          {"master with two levels", message("/trevalo/master", ",ff", f32(-6) + f32(-3)),
           one_level},
          {"master with a string", message("/trevalo/master", ",s", str("-6")),
           "/trevalo/master takes the level in dB as a number (type f or i)"},
          {"master at infinity",
           message("/trevalo/master", ",f", f32(std::numeric_limits<float>::infinity())), finite},
          {"master at NaN",
           message("/trevalo/master", ",f", f32(std::numeric_limits<float>::quiet_NaN())), finite},
          {"a blob argument", message("/trevalo/go", ",b", word(4) + raw("abcd")),
           "a message has an argument type the app does not read (only i, f, s, T, F)"},
      },
      &OscCounts::ignored);
}

TEST(OscRemoteTest, CountsWhatItSaw) {
  OscRemote remote;
  remote.receive(message("/trevalo/go"));
  remote.receive(raw("junk"));
  remote.receive(bundle({message("/trevalo/stop"), message("/nothing"), message("/trevalo/fade")}));
  EXPECT_EQ(remote.counts().packets, 3U);
  EXPECT_EQ(remote.counts().malformed, 1U);
  EXPECT_EQ(remote.counts().ignored, 1U);
  EXPECT_EQ(remote.counts().actions, 3U);
  EXPECT_EQ(remote.last_problem(), "\"/nothing\" is not an address of the app");
}

TEST(OscPacketTest, ReadsEachArgumentType) {
  const auto parsed = parse_osc_packet(message("/a/b", ",ifsTF", i32(-7) + f32(0.25F) + str("hé")));
  ASSERT_EQ(failure_of(parsed), nullptr);
  const auto& packet = std::get<OscPacket>(parsed);
  ASSERT_EQ(packet.messages.size(), 1U);
  EXPECT_EQ(packet.messages[0],
            (OscMessage{"/a/b", {std::int32_t{-7}, 0.25F, std::string("hé"), true, false}}));
  EXPECT_EQ(packet.skipped, 0);
}

TEST(OscPacketTest, EveryTruncationOfABundleIsRefusedUnlessItEndsBetweenElements) {
  // No prefix may be read past its end (the sanitizers would tell), and only a bundle cut between
  // its elements is a whole packet.
  const Bytes first = message("/trevalo/master", ",ifsTF", i32(1) + f32(2) + str("abc"));
  const Bytes packet = bundle({first, bundle({message("/trevalo/go")})});
  const std::size_t header = 16;
  std::vector<std::size_t> whole;
  for (std::size_t length = 0; length < packet.size(); ++length) {
    const Bytes prefix(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length));
    const auto parsed = parse_osc_packet(prefix);
    if (failure_of(parsed) == nullptr) {
      whole.push_back(length);
    }
  }
  EXPECT_EQ(whole, (std::vector<std::size_t>{header, header + 4 + first.size()}));
}

TEST(OscSettingsTest, DefaultsFillWhatIsMissingOrWrong) {
  EXPECT_EQ(osc_settings_from(nullptr), (OscSettings{false, 53000, false}));
  const json good = {{"enabled", true}, {"port", 9000}, {"allowOthers", true}};
  EXPECT_EQ(osc_settings_from(&good), (OscSettings{true, 9000, true}));
  const std::vector<json> wrong = {
      json::array(),      {{"enabled", "yes"}, {"port", 80}, {"allowOthers", 1}},
      {{"port", 70000}},  {{"port", 5000.5}},
      {{"port", "9000"}},
  };
  for (const auto& member : wrong) {
    EXPECT_EQ(osc_settings_from(&member), OscSettings{}) << member.dump();
  }

  // A port that is not valid keeps OSC off, and says so; the other settings stand.
  const auto off = [](const std::string& shown) {
    return "the OSC port in the preferences, " + shown +
           ", is not a whole number from 1024 to 65535: OSC stays off until a port is chosen in "
           "Audio > OSC...";
  };
  const std::vector<std::pair<json, std::optional<std::string>>> ports = {
      {{{"enabled", true}, {"port", 9000}}, std::nullopt},
      {{{"enabled", true}}, std::nullopt},
      {{{"enabled", true}, {"port", 80}, {"allowOthers", true}}, off("80")},
      {{{"enabled", true}, {"port", "9000"}}, off("\"9000\"")},
      {{{"enabled", true}, {"port", std::string(100, '9')}},
       off("\"" + std::string(31, '9') + "...")},
  };
  for (const auto& [member, problem] : ports) {
    EXPECT_EQ(osc_port_problem(&member), problem) << member.dump();
    EXPECT_EQ(osc_settings_from(&member).enabled, !problem) << member.dump();
  }
  EXPECT_TRUE(osc_settings_from(&ports[2].first).allow_others);
}

TEST(OscSettingsTest, WritingKeepsWhatALaterVersionAdded) {
  const json previous = {{"enabled", false}, {"port", 53000}, {"bundleDelay", 5}};
  EXPECT_EQ(osc_settings_json({true, 8000, false}, &previous),
            (json{{"enabled", true}, {"port", 8000}, {"allowOthers", false}, {"bundleDelay", 5}}));
  EXPECT_EQ(osc_settings_json({}, nullptr),
            (json{{"enabled", false}, {"port", 53000}, {"allowOthers", false}}));
}

} // namespace osc_test
} // namespace trevalo
