#include "core/assets.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace assets_test {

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

// The table is made from the page build's own list, so the built tree and the table agree by
// construction; this checks that each file the build writes is found as the scheme finds it.
TEST(AssetTableTest, ServesEveryFileOfTheBuiltPageTree) {
  std::size_t files = 0;
  const std::filesystem::path root = TREVALO_PAGE_DIR;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      ++files;
      const std::string path = "/" + std::filesystem::relative(entry.path(), root).generic_string();
      EXPECT_TRUE(find_asset(path).has_value()) << path;
    }
  }
  EXPECT_EQ(files, 12U);
}

} // namespace assets_test
} // namespace trevalo
