#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace trevalo {

struct Asset {
  std::string_view path; // as the page asks for it, e.g. "/index.html"
  std::string_view content_type;
};

// The complete set of page files the host serves.
std::span<const Asset> asset_table();

std::string_view content_type_for(std::string_view path);

// The request path without its query or fragment.
std::string_view strip_query(std::string_view request_path);

// The asset a request names, ignoring any query or fragment; nothing for paths outside the table.
std::optional<Asset> find_asset(std::string_view request_path);

} // namespace trevalo
