#pragma once

// Remote control over OSC: which messages run which action of the board, and the settings of
// the listener as the preferences keep them. The actions are the page's "remote" event payloads:
//   /trevalo/go, /trevalo/stop, /trevalo/fade       {action: "go" | "stop" | "fade"}
//   /trevalo/cue/<n>/go, .../stop, .../fade          {action: "cue", cue: n, verb: ...}
//   /trevalo/master <dB, an f or i argument>        {action: "master", db}
// where n is the cue's number as its card shows it, from 1.
#include "osc_packet.hpp"
#include "result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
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
  std::uint64_t actions = 0;
};

// Turns datagrams into remote actions and counts what it could not use.
class OscRemote {
public:
  // The actions one datagram asks for, in the order its messages stand. A malformed datagram
  // asks for none.
  std::vector<nlohmann::json> receive(std::span<const std::uint8_t> datagram);

  [[nodiscard]] const OscCounts& counts() const { return counts_; }
  // Why the latest malformed datagram or ignored message was not used.
  [[nodiscard]] const std::string& last_problem() const { return last_problem_; }

private:
  OscCounts counts_;
  std::string last_problem_;
};

// The "osc" member of the preferences: {"enabled": false, "port": 53000, "allowOthers": false}.
inline constexpr std::string_view osc_preference = "osc";
inline constexpr int min_osc_port = 1024;
inline constexpr int max_osc_port = 65535;

struct OscSettings {
  bool enabled = false;
  int port = 53000;
  // All interfaces rather than this computer's loopback alone: anyone on the network can then
  // fire cues.
  bool allow_others = false;

  bool operator==(const OscSettings&) const = default;
};

// The settings a member holds; each setting that is missing or not valid has its default, except
// that a port that is not valid keeps OSC off: it was meant to listen somewhere else.
OscSettings osc_settings_from(const nlohmann::json* member);
// What the operator must be told of the member's port when it is not valid, else nothing.
std::optional<std::string> osc_port_problem(const nlohmann::json* member);
// The member for `settings`; what else `previous` holds (a later version's settings) is kept.
nlohmann::json osc_settings_json(const OscSettings& settings, const nlohmann::json* previous);

} // namespace trevalo
