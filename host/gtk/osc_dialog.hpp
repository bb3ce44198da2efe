#pragma once

#include "core/osc_remote.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace trevalo::gtk {

// The OSC settings dialog (Audio > OSC...): receive or not, the port, the passcode (typed hidden,
// kept only as its record), and whether other computers may send, which needs a passcode.
// `accepted` runs with the settings chosen when the user presses OK; Cancel and closing the dialog
// change nothing.
void ask_osc_settings(GtkWindow* parent, const OscSettings& current,
                      std::function<void(const OscSettings&)> accepted);

} // namespace trevalo::gtk
