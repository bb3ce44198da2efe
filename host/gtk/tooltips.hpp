#pragma once

#include <gtk/gtk.h>

namespace trevalo::gtk {

// A click usually opens something over the board (the settings dialog, a file dialog). The
// tooltip of the clicked button, still due from the pointer's rest on it, would then pop up over
// what opened and stay there. After a click, `view` shows no tooltip until the pointer has moved
// away from where it was pressed.
void hold_tooltips_after_clicks(GtkWidget* view);

} // namespace trevalo::gtk
