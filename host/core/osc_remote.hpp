#pragma once

// Remote control over OSC: which messages run which action of the board, and the settings of
// the listener as the preferences keep them. The actions are the page's "remote" event payloads:
//   /trevalo/go, /trevalo/stop, /trevalo/fade       {action: "go" | "stop" | "fade"}
//   /trevalo/cue/<n>/go, .../stop, .../fade          {action: "cue", cue: n, verb: ...}
//   /trevalo/master <dB, an f or i argument>        {action: "master", db}
// where n is the cue's number as its card shows it, from 1. With a passcode set, a sender is
// heard only once it has sent /trevalo/connect <passcode>; it is then answered
// /trevalo/reply/connect "ok" and heard, by its address and port, until the app ends or the
// passcode changes.
#include "osc_packet.hpp"
#include "result.hpp"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevalo {

// The action a message asks for; nothing for a button's release (a go, stop or fade whose only
// argument is 0, 0.0 or false: control surfaces send 1 on press and 0 on release, and a cue must
// fire once); an error saying why, when the message names nothing the app does.
Result<std::optional<nlohmann::json>> remote_action_for(const OscMessage& message);

// What the listener has seen since it started, for what the user is told.
struct OscCounts {
  std::uint64_t packets = 0;
  std::uint64_t malformed = 0;
  // Messages that name nothing the app does, or with argument types that are not read.
  std::uint64_t ignored = 0;
  // Messages from a sender that has not given the passcode, and wrong passcodes.
  std::uint64_t refused = 0;
  std::uint64_t actions = 0;
};

inline constexpr std::string_view osc_connect_address = "/trevalo/connect";
inline constexpr std::string_view osc_connect_reply_address = "/trevalo/reply/connect";
// Passcode attempts checked in a second; later ones in the same second are refused unchecked,
// so guesses stay slow and a flood of them cannot hold the main loop.
inline constexpr int osc_connect_checks_per_second = 5;

// What one datagram asks for.
struct OscReceived {
  // In the order its messages stand.
  std::vector<nlohmann::json> actions;
  // The sender connected: it is answered /trevalo/reply/connect "ok".
  bool connected = false;
};

// The reply to a sender that connected: the message /trevalo/reply/connect "ok".
std::vector<std::uint8_t> osc_connect_reply();

// Turns datagrams into remote actions for the senders allowed, and counts what it could not use.
class OscRemote {
public:
  using Clock = std::chrono::steady_clock;

  // What `sender` (its address and port) asks for at `now`. A malformed datagram asks for
  // nothing.
  OscReceived receive(std::span<const std::uint8_t> datagram, const std::string& sender,
                      Clock::time_point now);
  // The passcode's record (passcode.hpp), or empty for none: then every sender is heard. A
  // change forgets the senders that connected.
  void set_passcode(const std::string& record);

  [[nodiscard]] const OscCounts& counts() const { return counts_; }
  // Why the latest malformed datagram or ignored message was not used.
  [[nodiscard]] const std::string& last_problem() const { return last_problem_; }

private:
  void connect(const OscMessage& message, const std::string& sender, Clock::time_point now,
               OscReceived& received);

  OscCounts counts_;
  std::string last_problem_;
  std::string passcode_;
  std::set<std::string> connected_;
  Clock::time_point checks_since_;
  int checks_ = 0;
};

// The "osc" member of the preferences: {"enabled": false, "port": 53000, "allowOthers": false},
// and "passcode", a passcode's record, once one is set.
inline constexpr std::string_view osc_preference = "osc";
inline constexpr int min_osc_port = 1024;
inline constexpr int max_osc_port = 65535;

struct OscSettings {
  bool enabled = false;
  int port = 53000;
  // All interfaces rather than this computer's loopback alone: only with a passcode.
  bool allow_others = false;
  // The passcode's record, or empty for none.
  std::string passcode;

  bool operator==(const OscSettings&) const = default;
};

// The settings a member holds; each setting that is missing or not valid has its default, except
// that a port that is not valid keeps OSC off (it was meant to listen somewhere else), and other
// computers are not allowed without a passcode. A passcode written as typed (by hand) is taken
// as its new record.
OscSettings osc_settings_from(const nlohmann::json* member);
// What the operator must be told of the member's port when it is not valid, else nothing.
std::optional<std::string> osc_port_problem(const nlohmann::json* member);
// What the operator must be told when the member allows other computers without a passcode.
std::optional<std::string> osc_others_problem(const nlohmann::json* member);
// The member for `settings`; what else `previous` holds (a later version's settings) is kept.
nlohmann::json osc_settings_json(const OscSettings& settings, const nlohmann::json* previous);

} // namespace trevalo
