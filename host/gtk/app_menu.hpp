#pragma once

#include "event_emitter.hpp"
#include "unsaved_changes.hpp"

#include <gtk/gtk.h>
#include <string>

namespace trevalo::gtk {

// Builds the File / Help menu bar and its actions; the project and About items become host
// events for the page, Load Project and Quit once `guard` has dealt with unsaved changes.
// Returns an error description, or empty on success.
std::string install_app_menu(GtkApplication* app, const EventEmitter& events,
                             UnsavedChangesGuard& guard);

} // namespace trevalo::gtk
