/*
 * Pairs each served path with a content type, chosen by its extension, in a table built at compile
 * time. A request first loses its query and fragment and is then looked up in that table, so only
 * listed paths get an answer.
 */
#include "assets.hpp"

#include "served_paths.hpp"

#include <array>

namespace trevalo {
namespace {

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ContentType, 8> content_types = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".png", "image/png"},
    {".json", "application/json"},
}};

constexpr std::string_view type_of(std::string_view path) {
  for (const auto& entry : content_types) {
    // The strict size test keeps the subtraction from wrapping, and leaves a path that is nothing
    // but an extension, such as ".js", without a match.
    if (path.size() > entry.extension.size() &&
        path.substr(path.size() - entry.extension.size()) == entry.extension) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

constexpr std::array<Asset, served_paths.size()> build_table() {
  std::array<Asset, served_paths.size()> table{};
  for (std::size_t i = 0; i < served_paths.size(); ++i) {
    table[i] = Asset{served_paths[i], type_of(served_paths[i])};
  }
  return table;
}

constexpr auto table = build_table();

} // namespace

std::string_view strip_query(std::string_view request_path) {
  const auto end = request_path.find_first_of("?#");
  return end == std::string_view::npos ? request_path : request_path.substr(0, end);
}

std::optional<Asset> find_asset(std::string_view request_path) {
  const auto path = strip_query(request_path);
  for (const auto& asset : table) {
    // The match is exact and case-sensitive: "/" finds nothing unless the list holds "/" itself.
    if (asset.path == path) {
      return asset;
    }
  }
  return std::nullopt;
}

} // namespace trevalo
