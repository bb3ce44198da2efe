#include "core/assets.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace trevalo {
namespace {

struct LookupCase {
  const char* request;
  const char* path; // nullptr: not served
  const char* content_type;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.request;
}

class AssetLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookupTest, FindsPageFilesByPathAlone) {
  const auto& c = GetParam();
  const auto asset = find_asset(c.request);
  if (c.path == nullptr) {
    EXPECT_FALSE(asset.has_value()) << c.request;
    return;
  }
  ASSERT_TRUE(asset.has_value()) << c.request;
  EXPECT_EQ(asset->path, c.path);
  EXPECT_EQ(asset->content_type, c.content_type);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssetLookupTest,
    ::testing::Values(
        LookupCase{"/index.html", "/index.html", "text/html; charset=utf-8"},
        LookupCase{"/main.js", "/main.js", "text/javascript; charset=utf-8"},
        LookupCase{"/styles.css", "/styles.css", "text/css; charset=utf-8"},
        LookupCase{
            "/assets/vendor/css/fonts/bootstrap-icons.woff2?e34853135f9e39acf64315236852cd5a",
            "/assets/vendor/css/fonts/bootstrap-icons.woff2", "font/woff2"},
        LookupCase{"/assets/vendor/css/fonts/bootstrap-icons.woff?e348#iefix",
                   "/assets/vendor/css/fonts/bootstrap-icons.woff", "font/woff"},
        LookupCase{"/assets/fonts/JetBrainsMono-Bold.ttf", "/assets/fonts/JetBrainsMono-Bold.ttf",
                   "font/ttf"},
        LookupCase{"/assets/img/nome.png#top", "/assets/img/nome.png", "image/png"},
        LookupCase{"/", nullptr, nullptr}, LookupCase{"/missing.html", nullptr, nullptr},
        LookupCase{"/../index.html", nullptr, nullptr}, LookupCase{"/INDEX.HTML", nullptr, nullptr},
        LookupCase{"/__bridge/invoke", nullptr, nullptr},
        LookupCase{"index.html", nullptr, nullptr}));

TEST(AssetTableTest, MatchesTheBuiltPageTreeExactly) {
  std::set<std::string> built;
  const std::filesystem::path root = TREVALO_PAGE_DIR;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      built.insert("/" + std::filesystem::relative(entry.path(), root).generic_string());
    }
  }
  std::set<std::string> table;
  for (const auto& asset : asset_table()) {
    table.insert(std::string(asset.path));
  }
  EXPECT_EQ(table.size(), 12U);
  EXPECT_EQ(built, table);
}

} // namespace
} // namespace trevalo
