#pragma once

#include "core/result.hpp"
#include "event_emitter.hpp"
#include "unsaved_changes.hpp"

#include <gtk/gtk.h>
#include <variant>

namespace trevalo::gtk {

// Builds the File / Help menu bar and its actions; the project and About items become host
// events for the page, Load Project and Quit once `guard` has dealt with unsaved changes.
[[nodiscard]] Result<std::monostate>
install_app_menu(GtkApplication* app, const EventEmitter& events, UnsavedChangesGuard& guard);

} // namespace trevalo::gtk
