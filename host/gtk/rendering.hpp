#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// Chooses how `view` draws, from the OpenGL that `window` (realized here) can have and the
// override variable, applies it to the view's settings and reports it on the standard error
// stream in one start-up line.
void choose_view_rendering(GtkWidget* window, WebKitWebView* view);

} // namespace trevalo::gtk
