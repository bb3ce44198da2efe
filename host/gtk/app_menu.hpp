#pragma once

#include "event_emitter.hpp"

#include <gtk/gtk.h>
#include <string>

namespace trevalo::gtk {

// Builds the File / Help menu bar and its actions; the project and About items become host
// events for the page. Returns an error description, or empty on success.
std::string install_app_menu(GtkApplication* app, const EventEmitter& events);

} // namespace trevalo::gtk
