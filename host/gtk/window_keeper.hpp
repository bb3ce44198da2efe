#pragma once

#include "core/page_notices.hpp"
#include "core/preferences.hpp"
#include "core/window_place.hpp"

#include <gtk/gtk.h>
#include <string>

namespace trevalo::gtk {

// Opens the main window where the user left it, and remembers where that is: its size, position
// and whether it is maximised go to the preferences a moment after they change (so a crash
// loses little) and when the window goes. Lives as long as the window, or longer.
class WindowKeeper {
public:
  WindowKeeper(GtkWindow* window, Preferences& preferences, PageNotices& notices);
  WindowKeeper(const WindowKeeper&) = delete;
  WindowKeeper& operator=(const WindowKeeper&) = delete;
  WindowKeeper(WindowKeeper&&) = delete;
  WindowKeeper& operator=(WindowKeeper&&) = delete;
  ~WindowKeeper();

  // Before the window is shown. A remembered place is kept within the work area of the monitor it
  // is on now. A first window gives `view` the page's own size, or less so that the window with
  // its frame fits the work area; the caller lets go of that size request once the window is
  // shown, so the user can make it smaller.
  void place(GtkWidget* view, Size page);

  // Writes the place when it differs from what was written last.
  void save();

private:
  static gboolean on_configure(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_save_due(gpointer self);
  void changed();

  GtkWindow* window_;
  Preferences& preferences_;
  PageNotices& notices_;
  WindowPlace place_{};
  bool placed_ = false;
  WindowPlace written_{};
  guint save_timer_ = 0;
};

} // namespace trevalo::gtk
