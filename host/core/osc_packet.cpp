/*
 * Takes an OSC datagram apart into a flat list of messages. A reader walks the bytes front to
 * back, and bundles are opened by recursion, each element with a reader of its own over just its
 * bytes. The helpers answer with a problem text, or nothing when all went well, and the first
 * problem ends the whole parse. Messages are gathered in one packet object handed down through the
 * calls.
 */
#include "osc_packet.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>

namespace trevalo {
namespace {

constexpr std::size_t osc_alignment = 4;
// The length is given because the tag's closing NUL belongs to it; without it the view would end
// after seven characters.
constexpr std::string_view bundle_tag{"#bundle\0", 8};
constexpr std::size_t time_tag_bytes = 8;

// Reads one packet's bytes front to back; every read checks the bytes left first.
class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool at_end() const { return position_ == bytes_.size(); }
  // Can't wrap below zero, as the position never passes the end.
  [[nodiscard]] std::size_t left() const { return bytes_.size() - position_; }

  // A string ends with a NUL and is padded with NULs to a multiple of 4 bytes.
  std::optional<std::string> string() {
    const auto rest = bytes_.subspan(position_);
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (end == rest.end()) {
      return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(end - rest.begin());
    // There is at least one NUL, so a length of 3 takes 4 bytes, 4 takes 8 and an empty string
    // takes 4.
    const std::size_t padded = (length / osc_alignment + 1) * osc_alignment;
    if (padded > rest.size() || !std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(length),
                                             rest.begin() + static_cast<std::ptrdiff_t>(padded),
                                             [](std::uint8_t byte) { return byte == 0; })) {
      return std::nullopt;
    }
    // The position moves only once the string has proved whole.
    position_ += padded;
    return std::string(reinterpret_cast<const char*>(rest.data()), length);
  }

  // Big endian, as every OSC number is.
  std::optional<std::uint32_t> word() {
    if (left() < osc_alignment) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < osc_alignment; ++i) {
      value = (value << 8U) | bytes_[position_ + i];
    }
    position_ += osc_alignment;
    return value;
  }

  // The caller must have checked that count is no more than left(): subspan doesn't check it.
  std::span<const std::uint8_t> take(std::size_t count) {
    const auto taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
  }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Reads the arguments the type tags name into `message`; answers what makes the message
// malformed, if anything. At a type that is not read, reading stops and `unsupported` is set:
// its size is unknown, so nothing after it can be read.
std::optional<std::string> read_arguments(Reader& reader, std::string_view tags,
                                          OscMessage& message, bool& unsupported) {
  for (const char tag : tags) {
    switch (tag) {
    case 'i':
    // Both are four bytes wide; only the reading of the bits differs.
    case 'f': {
      const auto word = reader.word();
      if (!word) {
        return "an argument runs past the end of the packet";
      }
      if (tag == 'i') {
        message.arguments.emplace_back(std::bit_cast<std::int32_t>(*word));
      } else {
        message.arguments.emplace_back(std::bit_cast<float>(*word));
      }
      break;
    }
    case 's': {
      auto text = reader.string();
      if (!text) {
        return "a string argument is not ended and padded within the packet";
      }
      message.arguments.emplace_back(std::move(*text));
      break;
    }
    case 'T':
    case 'F':
      message.arguments.emplace_back(tag == 'T');
      break;
    default:
      unsupported = true;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Adds the message to the packet only when it was read to its end; a skipped one just raises the
// count.
std::optional<std::string> read_message(Reader& reader, OscPacket& packet) {
  auto address = reader.string();
  if (!address) {
    return "its address is not ended and padded within the packet";
  }
  OscMessage message{std::move(*address), {}};
  if (reader.at_end()) {
    packet.messages.push_back(std::move(message));
    return std::nullopt;
  }
  const auto tags = reader.string();
  if (!tags) {
    return "its type tags are not ended and padded within the packet";
  }
  if (tags->empty() || tags->front() != ',') {
    return "its type tag string does not start with a comma";
  }
  bool unsupported = false;
  // The tags are passed without their comma. A problem in an argument ahead of an unsupported one
  // still refuses the packet.
  if (auto problem =
          read_arguments(reader, std::string_view(*tags).substr(1), message, unsupported)) {
    return problem;
  }
  // This must come before the check for leftover bytes, since those of the unread argument may
  // still lie ahead. Arguments already read are dropped with the message.
  if (unsupported) {
    ++packet.skipped;
    return std::nullopt;
  }
  if (!reader.at_end()) {
    return "bytes follow the last argument its type tags name";
  }
  packet.messages.push_back(std::move(message));
  return std::nullopt;
}

std::optional<std::string> read_element(std::span<const std::uint8_t> bytes, int depth,
                                        OscPacket& packet) {
  if (bytes.empty()) {
    return "it is empty";
  }
  if (bytes.size() % osc_alignment != 0) {
    return "its length is not a multiple of 4";
  }
  Reader reader(bytes);
  if (bytes[0] == '/') {
    return read_message(reader, packet);
  }
  if (bytes[0] != '#') {
    return "it is neither a message nor a bundle";
  }
  if (bytes.size() < bundle_tag.size() ||
      !std::equal(bundle_tag.begin(), bundle_tag.end(), bytes.begin())) {
    return "it starts with '#' but is no bundle";
  }
  if (bytes.size() < bundle_tag.size() + time_tag_bytes) {
    return "a bundle has no time tag";
  }
  // The outermost element has depth 0, so eight bundles may lie within each other and a ninth is
  // refused. A plain message inside the eighth is still read, as it returned above.
  if (depth >= max_osc_bundle_depth) {
    return "its bundles are nested too deeply";
  }
  reader.take(bundle_tag.size() + time_tag_bytes);
  while (!reader.at_end()) {
    const auto size = reader.word();
    if (!size) {
      return "a bundle element's size runs past the end of the packet";
    }
    // Keeps take() within the bytes. A size of 0 passes here, but the nested call refuses it as
    // empty.
    if (*size > reader.left()) {
      return "a bundle element runs past the end of the packet";
    }
    if (auto problem = read_element(reader.take(*size), depth + 1, packet)) {
      return problem;
    }
  }
  return std::nullopt;
}

} // namespace

Result<OscPacket> parse_osc_packet(std::span<const std::uint8_t> bytes) {
  OscPacket packet;
  // Messages read before the problem are already in the packet, and are thrown away with it here.
  if (auto problem = read_element(bytes, 0, packet)) {
    return Error{"the packet is malformed: " + *problem};
  }
  return packet;
}

} // namespace trevalo
