#pragma once

#include "core/osc_remote.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace trevalo::gtk {

// The OSC settings dialog (Audio > OSC...): receive or not, the port, and whether other
// computers may send. `accepted` runs with the settings chosen when the user presses OK; Cancel
// and closing the dialog change nothing.
void ask_osc_settings(GtkWindow* parent, const OscSettings& current,
                      std::function<void(const OscSettings&)> accepted);

} // namespace trevalo::gtk
