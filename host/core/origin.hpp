#pragma once

#include <string_view>

namespace trevalo {

inline constexpr std::string_view app_scheme = "app";
inline constexpr std::string_view app_origin = "app://localhost";
inline constexpr std::string_view start_url = "app://localhost/index.html";

// The path the page posts bridge calls to; it is not a page file.
inline constexpr std::string_view invoke_path = "/__bridge/invoke";

// True for URLs of the application's own origin (app://localhost/...).
bool is_app_url(std::string_view url);

// Whether a bridge call may reach the commands: it must come from the main view while that shows
// an app page, and carry the app's origin or none (a same-origin fetch may leave it out). Any
// other origin, "null" of a sandboxed frame included, is refused.
bool is_trusted_call(bool from_main_view, std::string_view page_url, const char* origin_header);

// True for the URLs the desktop's default handler may open: http, https, mailto and tel (any
// letter case), in printable ASCII without blanks.
bool is_external_link(std::string_view url);

} // namespace trevalo
