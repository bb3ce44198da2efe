#pragma once

#include <string_view>

namespace trevalo {

// How a navigation came about, as the engine tells it.
enum class NavigationCause {
  link_clicked,
  form_submitted,
  back_forward,
  reload,
  form_resubmitted,
  other,
};

// Whether the engine asks to show the page in this view or in a new window.
enum class NavigationTarget { this_view, new_window };

// Whether a user's own input (a click, a key) started it, as the engine marks it.
enum class Gesture { user, script };

enum class NavigationVerdict {
  // The view goes there: one of the app's own pages.
  load,
  // The view stays; the desktop's handler opens the URL.
  open_outside,
  // The view stays, and nothing opens.
  stay,
};

// What becomes of a navigation the engine asks about. Back, forward and reload would start the
// board page over and drop the clips loaded in it, in the middle of a show: whatever asks (a key,
// a mouse button, a script, a driver), the board stays where it is. The host's own loads (the
// start, the restart after a crash) come as other navigations, and the links between the app's
// pages as clicked links. The view stays on the app's own pages; a web link goes to the desktop's
// handler only when the user's own input asked for it, so a script's navigation, window.open or
// post goes nowhere. This is the one way out of the page: the bridge offers no route that opens
// a URL.
NavigationVerdict decide_navigation(NavigationCause cause, NavigationTarget target, Gesture gesture,
                                    std::string_view url);

// What a right click, the menu key or a long press may open: the engine's menu offers a
// browser's items (back, reload, open link, inspect, copy image), and none belongs to the board,
// whatever is under the pointer.
enum class MenuTarget { page, link, image, media, editable_text, selection, scrollbar };
bool opens_context_menu(MenuTarget target);

} // namespace trevalo
