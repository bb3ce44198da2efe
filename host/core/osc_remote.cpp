/*
 * Turns OSC datagrams into the actions the app runs, and reads and writes the OSC preferences. A
 * datagram is parsed, and its messages are taken in order: a connect message is checked against
 * the passcode, others pass only when no passcode is set or their sender has connected, and are
 * then matched by address. The remote keeps the connected senders, the counts and the last problem
 * between datagrams. Problems in a message are counted and noted, and don't stop the messages
 * after it.
 */
#include "osc_remote.hpp"

#include "passcode.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace trevalo {
namespace {

constexpr std::string_view prefix = "/trevalo/";
constexpr std::array<std::string_view, 3> verbs = {"go", "stop", "fade"};
// Far more cues than a board holds; longer numbers are not read at all.
constexpr std::size_t max_cue_digits = 6;

bool is_verb(std::string_view word) {
  return std::find(verbs.begin(), verbs.end(), word) != verbs.end();
}

// A button on a control surface often sends 1 when pressed and 0 when let go. A single 0, 0.0 or
// false counts as the release; no argument, a string or several arguments do not, so a bare
// "/trevalo/go" runs.
bool is_release(const std::vector<OscArgument>& arguments) {
  if (arguments.size() != 1) {
    return false;
  }
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return false;
        } else {
          return value == T{};
        }
      },
      arguments.front());
}

// A cue's number as its card shows it: 1 and up, in decimal digits with no leading zero.
std::optional<int> cue_number(std::string_view text) {
  // At most six digits keep the number within 999999, so the sum below can't overflow an int.
  if (text.empty() || text.size() > max_cue_digits || text.front() == '0') {
    return std::nullopt;
  }
  int number = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    number = number * 10 + (digit - '0');
  }
  return number;
}

// Keeps empty parts: "cue/12/go" gives three parts, while "go/" gives "go" and an empty one and so
// matches no verb.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto slash = path.find('/', start);
    // At the last part slash is npos, and the huge count that results is cut by substr to the end
    // of the path.
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) {
      return parts;
    }
    start = slash + 1;
  }
}

std::string quoted(std::string_view address) {
  return "\"" + to_utf8_lossy(address) + "\"";
}

Result<std::optional<nlohmann::json>> master_action(const OscMessage& message) {
  if (message.arguments.size() != 1) {
    return Error{"/trevalo/master takes one argument, the level in dB"};
  }
  const auto& argument = message.arguments.front();
  double db = 0;
  if (const auto* integer = std::get_if<std::int32_t>(&argument)) {
    db = *integer;
  } else if (const auto* real = std::get_if<float>(&argument)) {
    db = *real;
  } else {
    return Error{"/trevalo/master takes the level in dB as a number (type f or i)"};
  }
  // A float argument may carry NaN or infinity, which JSON can't express.
  if (!std::isfinite(db)) {
    return Error{"/trevalo/master takes a finite level in dB"};
  }
  return nlohmann::json{{"action", "master"}, {"db", db}};
}

// The passcode a preferences member holds, if any.
const std::string* passcode_of(const nlohmann::json& member) {
  const auto found = member.find("passcode");
  if (found == member.end() || !found->is_string() ||
      found->get_ref<const std::string&>().empty()) {
    return nullptr;
  }
  return &found->get_ref<const std::string&>();
}

} // namespace

// Has three outcomes: an error for a message that can't be used, an empty optional for a button's
// release, which is fine but runs nothing, and otherwise the action.
Result<std::optional<nlohmann::json>> remote_action_for(const OscMessage& message) {
  const std::string_view address = message.address;
  if (!address.starts_with(prefix)) {
    return Error{quoted(address) + " is not an address of the app"};
  }
  const auto parts = split_path(address.substr(prefix.size()));
  // Handled ahead of the release check, because 0 is a proper level here: 0 dB.
  if (parts.size() == 1 && parts[0] == "master") {
    return master_action(message);
  }
  const bool board_verb = parts.size() == 1 && is_verb(parts[0]);
  const bool cue_verb = parts.size() == 3 && parts[0] == "cue" && is_verb(parts[2]);
  if (!board_verb && !cue_verb) {
    return Error{quoted(address) + " is not an address of the app"};
  }
  std::optional<int> cue;
  if (cue_verb) {
    cue = cue_number(parts[1]);
    if (!cue) {
      return Error{quoted(address) +
                   " names no cue: cues are numbered from 1, without leading zeros"};
    }
  }
  // Tested after the address, so a release sent to a wrong address is still reported as an error.
  if (is_release(message.arguments)) {
    return std::optional<nlohmann::json>{};
  }
  if (board_verb) {
    return nlohmann::json{{"action", std::string(parts[0])}};
  }
  return nlohmann::json{{"action", "cue"}, {"cue", *cue}, {"verb", std::string(parts[2])}};
}

std::vector<std::uint8_t> osc_connect_reply() {
  std::vector<std::uint8_t> bytes;
  // OSC strings end with a NUL and are padded with NULs to a multiple of four bytes.
  const auto add = [&bytes](std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    // ",s" and "ok" each gain two NULs. A text whose length is already a multiple of four gains
    // four, so its end is still marked.
    bytes.resize(bytes.size() + 4 - (text.size() % 4), 0);
  };
  add(osc_connect_reply_address);
  add(",s");
  add("ok");
  return bytes;
}

// A changed passcode makes all senders connect again; setting the same record leaves them
// connected.
void OscRemote::set_passcode(const std::string& record) {
  if (record != passcode_) {
    passcode_ = record;
    connected_.clear();
  }
}

// Sets received.connected on success and otherwise notes why not. A failed attempt doesn't
// disconnect a sender that connected earlier.
void OscRemote::connect(const OscMessage& message, const std::string& sender, Clock::time_point now,
                        OscReceived& received) {
  if (passcode_.empty()) {
    received.connected = true;
    return;
  }
  // The count of checks is shared by all senders, so changing the sender's address gains no
  // further attempts. A new window starts with the first attempt a second or more after the last
  // one began.
  if (now - checks_since_ >= std::chrono::seconds(1)) {
    checks_since_ = now;
    checks_ = 0;
  }
  const auto* attempt = message.arguments.size() == 1
                            ? std::get_if<std::string>(&message.arguments.front())
                            : nullptr;
  // Neither a message without a single string nor an attempt over the limit reaches the passcode
  // check, and neither uses up a check.
  if (attempt == nullptr || checks_ >= osc_connect_checks_per_second) {
    ++counts_.refused;
    last_problem_ = attempt == nullptr ? "/trevalo/connect takes the passcode, one string"
                                       : "too many passcode attempts in a second";
    return;
  }
  ++checks_;
  if (!passcode_matches(passcode_, *attempt)) {
    ++counts_.refused;
    last_problem_ = "a wrong passcode";
    return;
  }
  connected_.insert(sender);
  received.connected = true;
}

OscReceived OscRemote::receive(std::span<const std::uint8_t> datagram, const std::string& sender,
                               Clock::time_point now) {
  ++counts_.packets;
  auto parsed = parse_osc_packet(datagram);
  if (const auto* error = failure_of(parsed)) {
    ++counts_.malformed;
    last_problem_ = error->text;
    return {};
  }
  auto& packet = std::get<OscPacket>(parsed);
  OscReceived received;
  if (packet.skipped > 0) {
    counts_.ignored += static_cast<std::uint64_t>(packet.skipped);
    last_problem_ = "a message has an argument type the app does not read (only i, f, s, T, F)";
  }
  auto& actions = received.actions;
  // The order matters: in one bundle, a connect followed by a go works for a new sender, while a
  // go ahead of the connect is refused.
  for (const auto& message : packet.messages) {
    if (message.address == osc_connect_address) {
      connect(message, sender, now, received);
      continue;
    }
    if (!passcode_.empty() && !connected_.contains(sender)) {
      ++counts_.refused;
      last_problem_ = "the sender has not given the passcode (/trevalo/connect)";
      continue;
    }
    auto action = remote_action_for(message);
    if (const auto* error = failure_of(action)) {
      ++counts_.ignored;
      last_problem_ = error->text;
      continue;
    }
    // Empty for a release, which counts neither as an action nor as ignored.
    if (auto& wanted = std::get<std::optional<nlohmann::json>>(action)) {
      actions.push_back(std::move(*wanted));
    }
  }
  counts_.actions += actions.size();
  return received;
}

// Starts from the defaults and takes over only members of the right type, so a damaged preference
// can't make this fail.
OscSettings osc_settings_from(const nlohmann::json* member) {
  OscSettings settings;
  if (member == nullptr || !member->is_object()) {
    return settings;
  }
  if (const auto enabled = member->find("enabled");
      enabled != member->end() && enabled->is_boolean()) {
    settings.enabled = enabled->get<bool>();
  }
  // Overrides the enabled flag read above. Past this check a port that is present is a whole
  // number in range, so reading it as an int loses nothing.
  if (osc_port_problem(member)) {
    settings.enabled = false;
  } else if (const auto port = member->find("port"); port != member->end()) {
    settings.port = port->get<int>();
  }
  if (const auto* passcode = passcode_of(*member)) {
    // A passcode in plain text is hashed here, so the settings hold a record either way.
    settings.passcode = is_passcode_record(*passcode) ? *passcode : hash_passcode(*passcode);
  }
  if (const auto others = member->find("allowOthers");
      others != member->end() && others->is_boolean()) {
    // Needs the passcode read above: without one, other computers stay shut out whatever the
    // preference says.
    settings.allow_others = others->get<bool>() && !settings.passcode.empty();
  }
  return settings;
}

// Gives a text only when the preference asks for other computers and there is no passcode, the
// case in which the settings turn that wish down.
std::optional<std::string> osc_others_problem(const nlohmann::json* member) {
  if (member == nullptr || !member->is_object()) {
    return std::nullopt;
  }
  const auto others = member->find("allowOthers");
  if (others == member->end() || !others->is_boolean() || !others->get<bool>() ||
      passcode_of(*member) != nullptr) {
    return std::nullopt;
  }
  return "OSC listens to this computer only: other computers need a passcode, set in Audio > "
         "OSC...";
}

std::optional<std::string> osc_port_problem(const nlohmann::json* member) {
  if (member == nullptr || !member->is_object()) {
    return std::nullopt;
  }
  const auto port = member->find("port");
  // A missing port is no problem, as the default then holds. The value is compared in 64 bits, so
  // one too big for an int isn't cut down to something that looks valid.
  if (port == member->end() ||
      (port->is_number_integer() && port->get<std::int64_t>() >= min_osc_port &&
       port->get<std::int64_t>() <= max_osc_port)) {
    return std::nullopt;
  }
  auto shown = port->dump();
  constexpr std::size_t longest = 32;
  if (shown.size() > longest) {
    shown = shown.substr(0, longest) + "...";
  }
  return "the OSC port in the preferences, " + shown + ", is not a whole number from " +
         std::to_string(min_osc_port) + " to " + std::to_string(max_osc_port) +
         ": OSC stays off until a port is chosen in Audio > OSC...";
}

nlohmann::json osc_settings_json(const OscSettings& settings, const nlohmann::json* previous) {
  // Starting from a copy keeps members this code doesn't know.
  auto member = previous != nullptr && previous->is_object() ? *previous : nlohmann::json::object();
  member["enabled"] = settings.enabled;
  member["port"] = settings.port;
  member["allowOthers"] = settings.allow_others;
  if (settings.passcode.empty()) {
    // The copy may still hold the old passcode, which would otherwise come back at the next
    // reading.
    member.erase("passcode");
  } else {
    member["passcode"] = settings.passcode;
  }
  return member;
}

} // namespace trevalo
