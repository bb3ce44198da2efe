// The security gate's two decisions: which pages are the app's own (they may call the host and
// stay in the window), and which URLs may go to the desktop's handler after a user's click.
#include "core/origin.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace origin_test {

// One row of a yes-or-no gate, shared by the tests of app URLs and of external links.
struct GateCase {
  std::string url;
  bool allowed;
};

TEST(OriginTest, OnlyTheAppOriginIsTheAppsOwn) {
  const std::vector<GateCase> cases = {
      {"app://localhost/index.html", true},
      {"app://localhost/help.html", true},
      {"app://localhost/", true},
      {"app://localhost", false},
      {"app://localhost.evil/index.html", false},
      {"app://localhost:80/index.html", false},
      {"app://other/index.html", false},
      {"APP://localhost/index.html", false},
      {"https://localhost/index.html", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_app_url(c.url), c.allowed) << c.url;
  }
}

TEST(OriginTest, OnlyTheMainViewOnAnAppPageWithTheAppOriginOrNoneMayCall) {
  struct Case {
    bool main_view;
    std::string page;
    // A null pointer means that no origin was given, which is accepted on an app page. It differs
    // from the empty string and from the text "null", which are both refused.
    const char* origin;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {true, "app://localhost/index.html", nullptr, true},
      {true, "app://localhost/index.html", "app://localhost", true},
      {true, "app://localhost/help.html", "app://localhost", true},
      {true, "app://localhost/index.html", "null", false},
      {true, "app://localhost/index.html", "https://example.com", false},
      {true, "app://localhost/index.html", "app://localhost.evil", false},
      {true, "app://localhost/index.html", "app://localhost/", false},
      {true, "app://localhost/index.html", "", false},
      {true, "https://example.com/", nullptr, false},
      {true, "about:blank", "app://localhost", false},
      {true, "", nullptr, false},
      {false, "app://localhost/index.html", "app://localhost", false},
  };
  for (const auto& c : cases) {
    // Streaming a null char pointer is undefined, so a missing origin is printed as "(none)".
    EXPECT_EQ(is_trusted_call(c.main_view, c.page, c.origin), c.trusted)
        << c.main_view << " " << c.page << " " << (c.origin != nullptr ? c.origin : "(none)");
  }
}

TEST(OriginTest, ExternalLinksAreWebMailAndPhoneInPlainAscii) {
  // Unlike the app's own address, the scheme matches in any case, so "HtTpS:" passes. Spaces,
  // control characters and bytes above 7F are refused anywhere in the URL, while "caf%C3%A9"
  // passes because its escapes are ASCII. The row with a NUL gives its length, 20 characters of
  // URL plus the NUL and the "a", since a plain literal would end at the NUL and become an allowed
  // link.
  const std::vector<GateCase> cases = {
      {"https://example.com/manual", true},
      {"http://example.com/", true},
      {"HTTP://example.com/", true},
      {"HtTpS://example.com/a?b=c#d", true},
      {"mailto:crew@example.com", true},
      {"tel:+390612345678", true},
      {"https://example.com/caf%C3%A9", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"app://localhost/index.html", false},
      {"data:text/html,x", false},
      {"ftp://example.com/", false},
      {"smb://server/share", false},
      {"https", false},
      {":https://x", false},
      {"", false},
      {" https://example.com/", false},
      {"https://example.com/ a", false},
      {"https://example.com/\ta", false},
      {"https://example.com/\na", false},
      {std::string("https://example.com/\0a", 22), false},
      {"https://example.com/\x1b[2J", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xC2\x85", false},     // U+0085, a C1 control
      {"https://example.com/\xC2\x9F", false},     // U+009F
      {"https://example.com/\xC2\xA0", false},     // no-break space
      {"https://example.com/\xE2\x80\xAE", false}, // right-to-left override
      {"https://caf\xC3\xA9.example/", false},     // not punycode: not from the web view
      {"https://example.com/\xFF", false},         // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_external_link(c.url), c.allowed) << c.url;
  }
}

} // namespace origin_test
} // namespace trevalo
