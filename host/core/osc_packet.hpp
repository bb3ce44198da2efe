#pragma once

// Open Sound Control 1.0 packets as one UDP datagram carries them: a message, or a bundle of
// messages and bundles. Every length is checked against the bytes there are, so a packet from
// anyone on the network can at worst be refused.
#include "result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace trevalo {

// The argument types read: i (int32), f (float32), s (string), and T and F (true and false,
// which carry no bytes).
using OscArgument = std::variant<std::int32_t, float, std::string, bool>;

struct OscMessage {
  std::string address;
  std::vector<OscArgument> arguments;

  bool operator==(const OscMessage&) const = default;
};

struct OscPacket {
  // In the order they stand in the packet, bundles taken apart; their time tags are not read, as
  // a cue fires when its message arrives.
  std::vector<OscMessage> messages;
  // Messages left out whole for an argument type that is not read (blobs, 64-bit numbers, ...).
  int skipped = 0;
};

// Bundles may nest; a packet nested deeper is refused, so that no packet makes the reading
// recurse without bound.
inline constexpr int max_osc_bundle_depth = 8;

// The packet's messages, or why the packet is malformed (no part of a malformed packet is
// taken): its length is not a multiple of 4, a string is not ended and padded within it, a type
// tag string does not start with a comma, an argument or a bundle element runs past its end, or
// bytes follow the last argument. A message without a type tag string, as older senders write
// it, has no arguments.
Result<OscPacket> parse_osc_packet(std::span<const std::uint8_t> bytes);

} // namespace trevalo
