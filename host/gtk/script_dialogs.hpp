#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// The page's alert, confirm, prompt and leave-page questions appear as dialogs of the app,
// titled like its window, modal and transient for `parent`, rather than as the engine's boxes
// drawn inside the page. Each is answered when the user closes it; one still open when the
// page's web process ends or the window goes is closed with the page's default answer.
void show_script_dialogs(WebKitWebView* view, GtkWindow* parent);

} // namespace trevalo::gtk
