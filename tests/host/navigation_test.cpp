// What the web view does with each navigation the engine asks about, and whether a right click
// opens the engine's menu: the board page stays where it is through back, forward and reload,
// whatever asks; the view shows only the app's own pages; a web link reaches the desktop's
// handler only from the user's own input.
#include "core/navigation.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace navigation_test {

using enum NavigationCause;
using enum NavigationTarget;
using enum NavigationVerdict;

constexpr const char* board = "app://localhost/index.html";
constexpr const char* help = "app://localhost/help.html";

struct Case {
  std::string what;
  NavigationCause cause;
  NavigationTarget target;
  Gesture gesture;
  std::string url;
  NavigationVerdict verdict;
};

void expect_verdicts(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.cause, c.target, c.gesture, c.url), c.verdict) << c.what;
  }
}

TEST(NavigationTest, BackForwardAndReloadLeaveTheBoardWhereItIs) {
  // The engine reports a mouse's back and forward buttons, Alt+Left, Alt+Right and BackSpace as
  // back or forward, F5 and Ctrl+R as reload, each as the user's input; history.back(),
  // history.go() and location.reload() are the same without it.
  expect_verdicts({
      {"mouse button 8 (back) to the help page", back_forward, this_view, Gesture::user, help,
       stay},
      {"mouse button 9 (forward) to the board", back_forward, this_view, Gesture::user, board,
       stay},
      {"Alt+Left to the help page", back_forward, this_view, Gesture::user, help, stay},
      {"Alt+Right to the board", back_forward, this_view, Gesture::user, board, stay},
      {"BackSpace to the help page", back_forward, this_view, Gesture::user, help, stay},
      {"F5 on the board", reload, this_view, Gesture::user, board, stay},
      {"Ctrl+R on the board", reload, this_view, Gesture::user, board, stay},
      {"history.back() from a script", back_forward, this_view, Gesture::script, help, stay},
      {"history.go(1) from a script", back_forward, this_view, Gesture::script, board, stay},
      {"location.reload() from a script", reload, this_view, Gesture::script, board, stay},
      {"a form posted again on reload", form_resubmitted, this_view, Gesture::user, board, stay},
      {"back to a page of another origin", back_forward, this_view, Gesture::user,
       "https://example.com/", stay},
  });
}

TEST(NavigationTest, TheViewLoadsTheAppsOwnPagesOnly) {
  expect_verdicts({
      {"the host's start and restart of the board page", other, this_view, Gesture::script, board,
       load},
      {"the Help link", link_clicked, this_view, Gesture::user, help, load},
      {"the help page's Back link", link_clicked, this_view, Gesture::user, board, load},
      {"a form of the app's own", form_submitted, this_view, Gesture::user, board, load},
      {"a script's move to an app page", other, this_view, Gesture::script, help, load},
      {"an app page asked for in a new window", link_clicked, new_window, Gesture::user, help,
       stay},
      {"a script's move to a web page", other, this_view, Gesture::script,
       "https://example.com/navigated", stay},
      {"a script's move to a local file", other, this_view, Gesture::script, "file:///etc/passwd",
       stay},
      {"a clicked link to a local file", link_clicked, this_view, Gesture::user,
       "file:///etc/passwd", stay},
      {"a clicked data: link", link_clicked, new_window, Gesture::user, "data:text/html,<p>x</p>",
       stay},
      {"a clicked about:blank", link_clicked, new_window, Gesture::user, "about:blank", stay},
      {"a clicked ftp link", link_clicked, new_window, Gesture::user, "ftp://example.com/", stay},
      {"an app look-alike", link_clicked, this_view, Gesture::user,
       "app://localhost.evil/index.html", stay},
  });
}

TEST(NavigationTest, WebLinksGoToTheDesktopOnlyFromTheUsersInput) {
  expect_verdicts({
      {"a clicked https link in a new window", link_clicked, new_window, Gesture::user,
       "https://example.com/manual", open_outside},
      {"a clicked http link in this view", link_clicked, this_view, Gesture::user,
       "HTTP://example.com/upper", open_outside},
      {"a clicked mailto link", link_clicked, this_view, Gesture::user, "mailto:crew@example.com",
       open_outside},
      {"a clicked tel link", link_clicked, new_window, Gesture::user, "tel:+390612345678",
       open_outside},
      {"a script's click on a link", link_clicked, new_window, Gesture::script,
       "https://example.com/scripted", stay},
      {"window.open from a script", other, new_window, Gesture::script, "https://example.com/popup",
       stay},
      {"a script's location change", other, this_view, Gesture::script,
       "https://example.com/navigated", stay},
      {"a web page reached through history", back_forward, this_view, Gesture::user,
       "https://example.com/", stay},
  });
}

TEST(NavigationTest, NoContextMenuWhateverIsUnderThePointer) {
  for (const auto target :
       {MenuTarget::page, MenuTarget::link, MenuTarget::image, MenuTarget::media,
        MenuTarget::editable_text, MenuTarget::selection, MenuTarget::scrollbar}) {
    EXPECT_FALSE(opens_context_menu(target)) << static_cast<int>(target);
  }
}

} // namespace navigation_test
} // namespace trevalo
