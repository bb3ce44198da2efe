#pragma once

#include <optional>
#include <string_view>

namespace trevalo {

struct Asset {
  std::string_view path; // as the page asks for it, e.g. "/index.html"
  std::string_view content_type;
};

// The request path without its query or fragment.
std::string_view strip_query(std::string_view request_path);

// The asset a request names, ignoring any query or fragment; nothing for paths outside the page
// files the build serves (the list scripts/build-page.mjs keeps).
std::optional<Asset> find_asset(std::string_view request_path);

} // namespace trevalo
