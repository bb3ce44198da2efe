#pragma once

// Passcodes as the preferences keep them: a salted, slow hash (PBKDF2 with HMAC-SHA-256), so the
// file never holds a passcode as it was typed and a copy of it does not give the passcode away.
// A record reads "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>".
#include <string>
#include <string_view>

namespace trevalo {

// A new record of `passcode`, with a salt of its own.
std::string hash_passcode(std::string_view passcode);
// Whether `text` is a record `hash_passcode` makes (and not a passcode as typed).
bool is_passcode_record(std::string_view text);
// Whether `attempt` is the passcode `record` was made from. A text that is no record matches
// nothing.
bool passcode_matches(std::string_view record, std::string_view attempt);

} // namespace trevalo
