/*
 * Turns a passcode into a one-line text record and later checks an attempt against such a record.
 * Making one draws a salt, derives a hash from passcode and salt, and joins scheme, round count,
 * salt and hash with "$". Checking splits the record again, repeats the derivation on the attempt
 * with the record's own salt and rounds, and compares the two hashes. No state is kept between
 * calls, so the record has to carry everything a check needs.
 */
#include "passcode.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <glib.h>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace trevalo {
namespace {

constexpr std::string_view scheme = "pbkdf2-sha256";
// A check takes a few milliseconds: slow enough against guessing from a copy of the file, quick
// enough for the main loop, which checks at most a few attempts a second.
constexpr unsigned iterations = 10000;
constexpr std::size_t salt_bytes = 16;
constexpr std::size_t hash_bytes = 32;

using Bytes = std::vector<std::uint8_t>;

struct HmacFree {
  void operator()(GHmac* hmac) const { g_hmac_unref(hmac); }
};
using HmacPtr = std::unique_ptr<GHmac, HmacFree>;

// PBKDF2 (RFC 8018) with HMAC-SHA-256, one block: the hash is as long as the digest.
Bytes pbkdf2(std::string_view passcode, const Bytes& salt, unsigned rounds) {
  // The passcode is keyed in once; every round below starts from a copy, because a GHmac takes no
  // more data after its digest has been read.
  const HmacPtr keyed(g_hmac_new(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(passcode.data()), passcode.size()));
  Bytes block(hash_bytes);
  Bytes result(hash_bytes);
  gsize length = hash_bytes;
  {
    const HmacPtr first(g_hmac_copy(keyed.get()));
    g_hmac_update(first.get(), salt.data(), static_cast<gssize>(salt.size()));
    // PBKDF2 puts the block's number, 1 as four big-endian bytes, after the salt.
    const std::array<std::uint8_t, 4> index = {0, 0, 0, 1};
    g_hmac_update(first.get(), index.data(), index.size());
    g_hmac_get_digest(first.get(), block.data(), &length);
  }
  result = block;
  // The first round is done above, so 10000 rounds mean 9999 passes here. Each pass hashes the
  // previous digest and folds it into the result.
  for (unsigned round = 1; round < rounds; ++round) {
    const HmacPtr next(g_hmac_copy(keyed.get()));
    g_hmac_update(next.get(), block.data(), static_cast<gssize>(block.size()));
    // The call reads this as the buffer's size and writes the digest's length back, so it is set
    // again each time.
    length = hash_bytes;
    g_hmac_get_digest(next.get(), block.data(), &length);
    for (std::size_t i = 0; i < hash_bytes; ++i) {
      result[i] ^= block[i];
    }
  }
  return result;
}

std::string hex(const Bytes& bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text += digits[byte >> 4U];
    text += digits[byte & 0xfU];
  }
  return text;
}

std::optional<Bytes> from_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) {
    return std::nullopt;
  }
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t byte = 0;
    // Parsing stops at the first character that is no hex digit: "4g" yields 4 with `end` one
    // character in, which the next check refuses.
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    if (error != std::errc{} || end != text.data() + i + 2) {
      return std::nullopt;
    }
    bytes.push_back(byte);
  }
  return bytes;
}

struct Record {
  unsigned rounds = 0;
  Bytes salt;
  Bytes hash;
};

std::optional<Record> read_record(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const auto end = text.find('$', start);
    fields.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  if (fields.size() != 4) {
    return std::nullopt;
  }
  Record record;
  const auto [end, error] =
      std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), record.rounds);
  auto salt = from_hex(fields[2]);
  auto hash = from_hex(fields[3]);
  // At most 100000 rounds are accepted, which bounds the time a hand-edited record can cost. The
  // hash must be 32 bytes because `passcode_matches` indexes that many.
  if (fields[0] != scheme || error != std::errc{} || end != fields[1].data() + fields[1].size() ||
      record.rounds == 0 || record.rounds > 10 * iterations || !salt || !hash ||
      hash->size() != hash_bytes) {
    return std::nullopt;
  }
  record.salt = std::move(*salt);
  record.hash = std::move(*hash);
  return record;
}

} // namespace

std::string hash_passcode(std::string_view passcode) {
  std::random_device source;
  Bytes salt(salt_bytes);
  for (auto& byte : salt) {
    byte = static_cast<std::uint8_t>(source());
  }
  return std::string(scheme) + "$" + std::to_string(iterations) + "$" + hex(salt) + "$" +
         hex(pbkdf2(passcode, salt, iterations));
}

bool is_passcode_record(std::string_view text) {
  return read_record(text).has_value();
}

bool passcode_matches(std::string_view record, std::string_view attempt) {
  const auto read = read_record(record);
  if (!read) {
    return false;
  }
  const auto hash = pbkdf2(attempt, read->salt, read->rounds);
  // Every byte compared, so the time taken says nothing of how much of an attempt was right.
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < hash_bytes; ++i) {
    difference |= static_cast<std::uint8_t>(hash[i] ^ read->hash[i]);
  }
  return difference == 0;
}

} // namespace trevalo
