#include "origin.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace trevalo {

bool is_app_url(std::string_view url) {
  return url.size() > app_origin.size() && url.substr(0, app_origin.size()) == app_origin &&
         url[app_origin.size()] == '/';
}

bool is_trusted_call(bool from_main_view, std::string_view page_url, const char* origin_header) {
  return from_main_view && is_app_url(page_url) &&
         (origin_header == nullptr || std::string_view(origin_header) == app_origin);
}

bool is_external_link(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return false;
  }
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static constexpr std::array<std::string_view, 4> allowed = {"http", "https", "mailto", "tel"};
  for (const auto& candidate : allowed) {
    if (scheme == candidate) {
      // Control characters (C0, DEL and, encoded, C1) and blanks have no place in a URL handed
      // to another program. The web view hands over URLs percent-encoded and host names in
      // punycode, so a byte outside printable ASCII means the URL did not come from it.
      return std::ranges::all_of(url, [](const char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
      });
    }
  }
  return false;
}

} // namespace trevalo
