// OSC remote control: which packets fire which action of the board, that a malformed packet,
// from anyone on the network, is counted and refused whole without a read past its end, who is
// heard once a passcode is set, and how much of a flood reaches the page.
#include "core/osc_packet.hpp"
#include "core/osc_remote.hpp"
#include "core/osc_throttle.hpp"
#include "core/passcode.hpp"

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
  // `left` is a copy, so appending to it leaves the caller's bytes as they were and a packet part
  // can be used again in several rows.
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Takes the text as it is, without a NUL or padding. NULs inside it survive when the literal has
// the `s` suffix; a plain literal would be cut at the first one.
Bytes raw(const std::string& text) {
  return {text.begin(), text.end()};
}

// A string ended with a NUL and padded to 4 bytes.
Bytes str(const std::string& text) {
  Bytes bytes = raw(text);
  // Adds one to four NULs, never none: the 11 bytes of "/trevalo/go" become 12, while the 8 of
  // "#bundles" also become 12, as a full group still needs its ending NUL.
  bytes.resize((text.size() / 4 + 1) * 4, 0);
  return bytes;
}

// The highest byte goes first, whatever the machine's own order: 64 becomes 00 00 00 40. The casts
// keep the low eight bits of each shifted value.
Bytes word(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24U), static_cast<std::uint8_t>(value >> 16U),
          static_cast<std::uint8_t>(value >> 8U), static_cast<std::uint8_t>(value)};
}
Bytes i32(std::int32_t value) {
  // Keeps the bit pattern, so -7 is sent as FF FF FF F9.
  return word(std::bit_cast<std::uint32_t>(value));
}
Bytes f32(float value) {
  // Sends the float's own bits, so 1.0 becomes 3F 80 00 00.
  return word(std::bit_cast<std::uint32_t>(value));
}

// The default "," is a type tag string that names no argument. Tags and `args` are not checked
// against each other, which lets a test name an argument and leave out its bytes.
Bytes message(const std::string& address, const std::string& tags = ",", const Bytes& args = {}) {
  return str(address) + str(tags) + args;
}

Bytes bundle(const std::vector<Bytes>& elements) {
  // The head is 16 bytes: "#bundle" with its NUL makes 8, and the time tag is two words.
  Bytes bytes = str("#bundle") + word(0) + word(1); // the time tag "immediately"
  for (const auto& element : elements) {
    // Each element stands behind its size in bytes, and the size does not count its own 4 bytes.
    bytes = bytes + word(static_cast<std::uint32_t>(element.size())) + element;
  }
  return bytes;
}

// `depth` bundles, each holding the next, the innermost holding `inner`.
Bytes nested(int depth, const Bytes& inner) {
  // Depth 0 gives `inner` unchanged; each round wraps what there is in one more bundle.
  Bytes bytes = inner;
  for (int i = 0; i < depth; ++i) {
    bytes = bundle({bytes});
  }
  return bytes;
}

using Clock = OscRemote::Clock;
// The default sender. A sender is its address together with its port, which matters once a
// passcode is set.
const std::string here = "127.0.0.1:9000";

// Keeps the actions and drops whether the sender was connected. The default time is the clock's
// zero, enough for tests in which time plays no part.
std::vector<json> receive(OscRemote& remote, const Bytes& packet, const std::string& sender = here,
                          Clock::time_point now = {}) {
  return remote.receive(packet, sender, now).actions;
}

std::vector<json> actions_of(const Bytes& packet) {
  // A fresh remote for each packet: no passcode is set and no counts carry over from the case
  // before.
  OscRemote remote;
  return receive(remote, packet);
}

json go() {
  return {{"action", "go"}};
}
json cue(int number, const std::string& verb) {
  return {{"action", "cue"}, {"cue", number}, {"verb", verb}};
}
// The level is expected as a double, also when it was sent as an int. The floats used, such as
// -6.5, are exact in binary, so an exact comparison holds.
json master(double db) {
  return {{"action", "master"}, {"db", db}};
}

struct Good {
  std::string what;
  Bytes packet;
  std::vector<json> actions;
};

TEST(OscRemoteTest, EachAddressRunsItsAction) {
  // An argument of 0 or F is the release of a button and gives no action; 1, T, a string or no
  // argument at all fires. Bundles give their actions in the order of their elements, nested ones
  // in place. An unknown address or an unread argument type costs that message alone, and nesting
  // of exactly the allowed depth still passes.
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
    // A new remote for each packet, so the counts below come from this packet alone.
    OscRemote remote;
    EXPECT_TRUE(receive(remote, c.packet).empty()) << c.what;
    // `kind` points to a member of the counts, so one helper serves both the malformed and the
    // ignored packets.
    EXPECT_EQ(remote.counts().*kind, 1U) << c.what;
    // Together with the check above, this shows that the other count stayed at 0: a packet is
    // either malformed or ignored, not both.
    EXPECT_EQ(remote.counts().malformed + remote.counts().ignored, 1U) << c.what;
    EXPECT_EQ(remote.last_problem(), c.problem) << c.what;
  }
}

TEST(OscRemoteTest, MalformedPacketsAreCountedAndRefusedWhole) {
  // 16 bytes long, 12 for the address and 4 for the tags. Its first 8 bytes are "/trevalo" with no
  // NUL, a length that passes the multiple-of-4 check and fails in the address.
  const Bytes go_message = message("/trevalo/go");
  const std::string address_cut = "the packet is malformed: its address is not ended and padded "
                                  "within the packet";
  // Shared by the elements whose size is more than the bytes left, whether the size is 64,
  // 0x80000000 or 0xFFFFFFF0. The last two would be negative as signed numbers, and could wrap if
  // added to a 32-bit position.
  const std::string element_cut =
      "the packet is malformed: a bundle element runs past the end of the packet";
  // The order of the checks shows in the texts: two stray bytes of an element's size are reported
  // as a bad length, as the whole packet's length is tested first. An element is held to the same
  // rules as a packet, so one of size 0 is "empty" and one of size 2 has a bad length. Where a
  // sound GO stands before a broken element, the GO must not run either.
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
  // One text for 0, letters, a leading zero, a minus sign and a number too large to hold; the
  // address is put in front of it.
  const std::string no_cue = " names no cue: cues are numbered from 1, without leading zeros";
  const std::string one_level = "/trevalo/master takes one argument, the level in dB";
  const std::string finite = "/trevalo/master takes a finite level in dB";
  // These packets are well formed, so they count as ignored and not as malformed. A number of
  // twenty nines does not fit in 64 bits and must be refused, not wrapped to some other cue.
  // Infinity and NaN are proper floats on the wire but no level. The blob is complete, just of a
  // type that is not read.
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
  receive(remote, message("/trevalo/go"));
  // Four bytes, so it passes the length check and is refused because it starts with neither "/"
  // nor "#".
  receive(remote, raw("junk"));
  receive(remote,
          bundle({message("/trevalo/stop"), message("/nothing"), message("/trevalo/fade")}));
  // A bundle counts as one packet, however many messages it holds.
  EXPECT_EQ(remote.counts().packets, 3U);
  EXPECT_EQ(remote.counts().malformed, 1U);
  EXPECT_EQ(remote.counts().ignored, 1U);
  // One GO from the first packet, then stop and fade from the bundle, whose unknown message costs
  // only itself.
  EXPECT_EQ(remote.counts().actions, 3U);
  // The latest problem replaces the one left by "junk".
  EXPECT_EQ(remote.last_problem(), "\"/nothing\" is not an address of the app");
}

TEST(OscPacketTest, ReadsEachArgumentType) {
  // T and F carry their value in the tag and take no bytes, so five tags go with three encoded
  // arguments.
  const auto parsed = parse_osc_packet(message("/a/b", ",ifsTF", i32(-7) + f32(0.25F) + str("hé")));
  // A null failure means that the packet was read. It is asserted, since std::get on a failed
  // parse would throw.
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
    // The prefix is copied into a vector of its own, so a read past its end leaves the allocation
    // instead of finding the rest of the packet there.
    const Bytes prefix(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length));
    const auto parsed = parse_osc_packet(prefix);
    if (failure_of(parsed) == nullptr) {
      whole.push_back(length);
    }
  }
  // The two are 16, a bundle with no elements, and 16 + 4 + 36 = 56, just after the first element.
  // The inner bundle has a boundary too, but a cut there leaves its size pointing past the end.
  // The full length is not among the prefixes.
  EXPECT_EQ(whole, (std::vector<std::size_t>{header, header + 4 + first.size()}));
}

TEST(OscSettingsTest, DefaultsFillWhatIsMissingOrWrong) {
  // With no settings at all, OSC is off, on port 53000, for this computer alone and without a
  // passcode.
  EXPECT_EQ(osc_settings_from(nullptr), (OscSettings{false, 53000, false, ""}));
  const auto record = hash_passcode("stage");
  const json good = {
      {"enabled", true}, {"port", 9000}, {"allowOthers", true}, {"passcode", record}};
  EXPECT_EQ(osc_settings_from(&good), (OscSettings{true, 9000, true, record}));
  // A value of the wrong type or out of range falls back to its default and is not converted:
  // "yes" is not true, 1 is not true, "9000" is not a port, and 5000.5 is not rounded.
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
  // A missing port is no problem, since the default stands in for it. A long value is cut in the
  // message: of the quoted hundred nines, the quote and 31 digits are shown, 32 characters, and
  // then the dots.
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
    // Every row asks for OSC, so it must be on exactly when there is no problem to tell.
    EXPECT_EQ(osc_settings_from(&member).enabled, !problem) << member.dump();
  }
  // The row with port 80 and others allowed. Once a passcode is added, `allow_others` is read as
  // true although the port is refused, so choosing a port later does not lose the setting.
  auto others = ports[2].first;
  others["passcode"] = record;
  EXPECT_TRUE(osc_settings_from(&others).allow_others);
}

TEST(OscSettingsTest, OtherComputersOnlyWithAPasscodeAndAPasscodeIsKeptAsItsRecord) {
  const std::string told = "OSC listens to this computer only: other computers need a passcode, "
                           "set in Audio > OSC...";
  struct Case {
    std::string what;
    json member;
    bool others;
    std::optional<std::string> problem;
  };
  // An empty passcode counts as none. The problem is told only when others were asked for and
  // could not be allowed; listening to this computer alone needs no message.
  const std::vector<Case> cases = {
      {"others without a passcode", {{"enabled", true}, {"allowOthers", true}}, false, told},
      {"others with an empty passcode",
       {{"enabled", true}, {"allowOthers", true}, {"passcode", ""}},
       false,
       told},
      {"others with a passcode",
       {{"enabled", true}, {"allowOthers", true}, {"passcode", hash_passcode("x")}},
       true,
       std::nullopt},
      {"loopback alone", {{"enabled", true}, {"allowOthers", false}}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(osc_settings_from(&c.member).allow_others, c.others) << c.what;
    EXPECT_EQ(osc_others_problem(&c.member), c.problem) << c.what;
  }

  // Typed into the file by hand, a passcode is read as typed and kept from then on as a record.
  const json typed = {{"enabled", true}, {"passcode", "stage door"}};
  // Read once and kept, as a record has a random salt: reading the typed text again would give
  // another record, and the comparison below would fail.
  const auto settings = osc_settings_from(&typed);
  EXPECT_TRUE(is_passcode_record(settings.passcode));
  EXPECT_TRUE(passcode_matches(settings.passcode, "stage door"));
  // The record takes the place of the typed text, although the earlier member passed along still
  // holds "stage door".
  EXPECT_EQ(osc_settings_json(settings, &typed).at("passcode"), settings.passcode);
  // Settings without a passcode remove the earlier one; it is not carried over as an unknown
  // member would be.
  EXPECT_FALSE(osc_settings_json({}, &typed).contains("passcode"));
}

TEST(PasscodeTest, ARecordMatchesItsPasscodeAloneAndHidesIt) {
  const auto record = hash_passcode("stage door");
  EXPECT_EQ(record.find("stage"), std::string::npos);
  EXPECT_NE(hash_passcode("stage door"), record) << "each record has its own salt";
  EXPECT_TRUE(passcode_matches(record, "stage door"));
  // One character short, one space too many, another case, and empty: the match is exact, with no
  // trimming or folding.
  for (const auto* wrong : {"stage doo", "stage door ", "Stage door", ""}) {
    EXPECT_FALSE(passcode_matches(record, wrong)) << wrong;
  }
  // Texts that are no record match nothing, not even themselves.
  for (const auto& text : std::vector<std::string>{
           "stage door", "", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$10000$zz$00",
           record.substr(0, record.size() - 2), record + "$", "md5" + record.substr(13)}) {
    // The texts include a record with zero rounds, one with "zz" where hex digits belong, one cut
    // by two characters, one with a "$" too many, and one whose 13-character method name is
    // replaced by "md5".
    EXPECT_FALSE(is_passcode_record(text)) << text;
    EXPECT_FALSE(passcode_matches(text, text)) << text;
  }
}

// Who is heard once a passcode is set: a row is a sequence of datagrams from senders, each with
// the actions it must give and whether it is answered "connect ok".
TEST(OscRemoteTest, WithAPasscodeOnlySendersThatGaveItAreHeard) {
  const auto record = hash_passcode("door");
  const auto connect = [](const std::string& passcode) {
    return message("/trevalo/connect", ",s", str(passcode));
  };
  const std::string there = "192.168.1.20:9000";
  // The same address as `here` with another port, which makes it a different sender.
  const std::string other_port = "127.0.0.1:9001";
  struct Step {
    std::string sender;
    Bytes packet;
    std::vector<json> actions;
    bool connected;
    // The passcode's record set before this datagram, when it changes.
    std::optional<std::string> passcode;
  };
  const auto step = [](std::string sender, Bytes packet, std::vector<json> actions,
                       bool connected = false, std::optional<std::string> passcode = std::nullopt) {
    return Step{std::move(sender), std::move(packet), std::move(actions), connected,
                std::move(passcode)};
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
    // How many datagrams of the whole row are refused, wrong passcodes and unheard actions alike.
    std::uint64_t refused;
  };
  // In the bundle, the connect counts at once for the message behind it, so both work in one
  // datagram. In the row with the changed passcode, the GO after the change and the connect with
  // the old "door" are refused, which makes 2, and "wings" lets the sender in again.
  const std::vector<Case> cases = {
      {"no passcode: everyone is heard, and a connect is answered",
       {step(here, message("/trevalo/go"), {go()}, false, ""),
        step(there, connect("anything"), {}, true), step(there, message("/trevalo/go"), {go()})},
       0},
      {"the right passcode, then its actions",
       {step(here, message("/trevalo/go"), {}, false, record),
        step(here, connect("door"), {}, true), step(here, message("/trevalo/go"), {go()})},
       1},
      {"a wrong passcode is answered with nothing",
       {step(here, connect("Door"), {}, false, record), step(here, message("/trevalo/go"), {})},
       2},
      {"a connect and an action in one bundle",
       {step(here, bundle({connect("door"), message("/trevalo/stop")}), {{{"action", "stop"}}},
             true, record)},
       0},
      {"another address, or another port of the same address, must connect itself",
       {step(here, connect("door"), {}, true, record), step(there, message("/trevalo/go"), {}),
        step(other_port, message("/trevalo/go"), {}), step(here, message("/trevalo/go"), {go()})},
       2},
      {"a changed passcode forgets who connected",
       {step(here, connect("door"), {}, true, record),
        step(here, message("/trevalo/go"), {}, false, hash_passcode("wings")),
        step(here, connect("door"), {}), step(here, connect("wings"), {}, true),
        step(here, message("/trevalo/go"), {go()})},
       2},
      {"a connect without a string passcode",
       {step(here, message("/trevalo/connect", ",i", i32(1)), {}, false, record)},
       1},
  };
  for (const auto& c : cases) {
    // One remote for the whole row, so that a sender who connected in one step is still known in
    // the next; no row sees the senders of another.
    OscRemote remote;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& current = c.steps[i];
      if (current.passcode) {
        // Set before the datagram is received, so the change already applies to it. An empty text
        // means that no passcode is needed.
        remote.set_passcode(*current.passcode);
      }
      const auto received = remote.receive(current.packet, current.sender, {});
      EXPECT_EQ(received.actions, current.actions) << c.what << ", step " << i;
      EXPECT_EQ(received.connected, current.connected) << c.what << ", step " << i;
    }
    EXPECT_EQ(remote.counts().refused, c.refused) << c.what;
  }
}

TEST(OscRemoteTest, PasscodeAttemptsAreCheckedAFewASecond) {
  OscRemote remote;
  remote.set_passcode(hash_passcode("door"));
  // An hour after the clock's zero, so that a time left at zero counts as long past.
  const auto start = Clock::time_point{} + std::chrono::hours(1);
  const auto connect = [&](const std::string& passcode, Clock::duration after) {
    return remote.receive(message("/trevalo/connect", ",s", str(passcode)), here, start + after)
        .connected;
  };
  // Wrong guesses, one a millisecond from 0 on, use up the checks allowed within a second.
  for (int i = 0; i < osc_connect_checks_per_second; ++i) {
    EXPECT_FALSE(connect("guess", std::chrono::milliseconds(i)));
  }
  // Even the right passcode is refused now, so a sender learns nothing from a guess made beyond
  // the limit.
  EXPECT_FALSE(connect("door", std::chrono::milliseconds(500))) << "not checked in that second";
  EXPECT_EQ(remote.last_problem(), "too many passcode attempts in a second");
  // Exactly one second after the first guess, that guess no longer counts and a check is free
  // again.
  EXPECT_TRUE(connect("door", std::chrono::seconds(1)));
}

TEST(OscRemoteTest, TheConnectReplyIsAnOscMessage) {
  const auto reply = osc_connect_reply();
  // Compared byte by byte with a message built by the helpers above, then read back by the app's
  // own parser.
  EXPECT_EQ(reply, message("/trevalo/reply/connect", ",s", str("ok")));
  const auto parsed = parse_osc_packet(reply);
  ASSERT_EQ(failure_of(parsed), nullptr);
  EXPECT_EQ(std::get<OscPacket>(parsed).messages[0],
            (OscMessage{"/trevalo/reply/connect", {std::string("ok")}}));
}

// A flood thinned before the page: each row offers actions at times (ms) and takes at times, with
// what crosses at each take.
TEST(OscThrottleTest, AFloodIsMergedLimitedAndCounted) {
  using std::chrono::milliseconds;
  // Counts from an hour past the clock's zero, so "no action has crossed yet", kept as time zero,
  // is never close to a time in a row.
  const auto at = [](int ms) {
    return Clock::time_point{} + std::chrono::hours(1) + milliseconds(ms);
  };
  struct Offer {
    int ms;
    json action;
  };
  struct Take {
    int ms;
    std::vector<json> crossing;
  };
  struct Case {
    std::string what;
    std::vector<Offer> offers;
    std::vector<Take> takes;
  };
  // With the default spacing of 0 all the actions come at the same moment.
  const auto many = [](int count, const json& action, int every_ms = 0) {
    std::vector<Offer> offers;
    for (int i = 0; i < count; ++i) {
      offers.push_back({i * every_ms, action});
    }
    return offers;
  };
  // Masters merge into the place of the first: -10, -20 and -30 cross as one -30. The GO sent
  // every 10 ms crosses at 0; those up to 290 ms are dropped, and one of those from 300 to 390 ms
  // crosses by 400. Of the ten cues at 0 ms eight cross and cues 9 and 10 are dropped. Cues 11 and
  // 12, offered at 1 ms, must wait: none crosses at 5 ms, one at 10 and one at 20.
  const std::vector<Case> cases = {
      {"one action crosses at once", {{0, go()}}, {{0, {go()}}}},
      {"the last master level of a turn wins, where the first stood",
       {{0, cue(1, "stop")}, {1, master(-10)}, {2, master(-20)}, {3, master(-30)}},
       {{5, {cue(1, "stop"), master(-30)}}}},
      {"the same action waiting twice is one", many(5, cue(2, "stop")), {{5, {cue(2, "stop")}}}},
      {"a GO repeated within the guard is one",
       many(40, cue(3, "go"), 10),
       {{0, {cue(3, "go")}}, {100, {}}, {299, {}}, {400, {cue(3, "go")}}}},
      {"a burst crosses at once, its overflow is dropped, and then a few a second cross",
       [] {
         std::vector<Offer> offers;
         for (int number = 1; number <= 10; ++number) {
           offers.push_back({0, cue(number, "go")});
         }
         offers.push_back({1, cue(11, "go")});
         offers.push_back({1, cue(12, "go")});
         return offers;
       }(),
       {{0,
         {cue(1, "go"), cue(2, "go"), cue(3, "go"), cue(4, "go"), cue(5, "go"), cue(6, "go"),
          cue(7, "go"), cue(8, "go")}},
        {5, {}},
        {10, {cue(11, "go")}},
        {20, {cue(12, "go")}}}},
      {"at a desk's pace every action crosses at once",
       {{0, cue(1, "stop")}, {10, cue(2, "stop")}, {20, cue(1, "stop")}, {30, cue(2, "stop")}},
       {{0, {cue(1, "stop")}},
        {10, {cue(2, "stop")}},
        {20, {cue(1, "stop")}},
        {30, {cue(2, "stop")}}}},
  };
  for (const auto& c : cases) {
    OscThrottle throttle;
    // Kept outside the loop over the takes, so that an action is offered once and the next take
    // goes on where the last one stopped.
    auto offer = c.offers.begin();
    for (const auto& take : c.takes) {
      // Offers made at the very time of a take belong to that take, which is how an action offered
      // at 0 ms crosses at 0 ms.
      for (; offer != c.offers.end() && offer->ms <= take.ms; ++offer) {
        throttle.offer(offer->action, at(offer->ms));
      }
      EXPECT_EQ(throttle.take(at(take.ms)), take.crossing) << c.what << ", at " << take.ms;
    }
  }

  // What did not cross is told once a second has passed since the first was dropped.
  OscThrottle throttle;
  // Ten levels a millisecond, from 0 to 981 ms, and no take in between. They merge into one
  // waiting level, so 9813 - 1 = 9812 count as dropped.
  for (int i = 0; i < 9813; ++i) {
    throttle.offer(master(-i % 40), at(i / 10));
  }
  // The second level, at 0 ms, is the first to be dropped, and the report is due one second after
  // it.
  EXPECT_EQ(throttle.next_report(), at(0) + std::chrono::seconds(1));
  EXPECT_EQ(throttle.report(at(999)), std::nullopt);
  EXPECT_EQ(throttle.report(at(1000)), "OSC: 9,812 messages dropped in the last second");
  // Telling the count resets it; with nothing dropped since then, there is no report and no time
  // for one.
  EXPECT_EQ(throttle.report(at(2000)), std::nullopt);
  EXPECT_EQ(throttle.next_report(), std::nullopt);
  EXPECT_EQ(throttle.next_turn(), Clock::time_point{}) << "due at once: nothing crossed yet";
  // The one merged level is still waiting: reports do not touch the queue. Once it is taken, no
  // turn is due.
  EXPECT_EQ(throttle.take(at(1000)).size(), 1U);
  EXPECT_EQ(throttle.next_turn(), std::nullopt);
  for (const auto& [number, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}}) {
    // The rows stand on both sides of the first comma, 999 and 1,000, and 1234567 needs two.
    EXPECT_EQ(with_thousands(number), text);
  }
}

TEST(OscSettingsTest, WritingKeepsWhatALaterVersionAdded) {
  const json previous = {{"enabled", false}, {"port", 53000}, {"bundleDelay", 5}};
  // `bundleDelay` is not a setting the app knows and is copied from the earlier member, while the
  // known ones are overwritten. The empty passcode writes no `passcode` key at all.
  EXPECT_EQ(osc_settings_json({true, 8000, false, ""}, &previous),
            (json{{"enabled", true}, {"port", 8000}, {"allowOthers", false}, {"bundleDelay", 5}}));
  EXPECT_EQ(osc_settings_json({}, nullptr),
            (json{{"enabled", false}, {"port", 53000}, {"allowOthers", false}}));
}

} // namespace osc_test
} // namespace trevalo
