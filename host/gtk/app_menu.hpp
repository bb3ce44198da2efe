#pragma once

#include "core/result.hpp"
#include "event_emitter.hpp"
#include "unsaved_changes.hpp"

#include <gtk/gtk.h>
#include <variant>

namespace trevalo::gtk {

// Builds the File / Show / View / Help menu bar of `window` and its actions; the items become
// host events for the page, New Project, Load Project and Quit once `guard` has dealt with
// unsaved changes.
[[nodiscard]] Result<std::monostate> install_app_menu(GtkApplication* app, GtkWindow* window,
                                                      const EventEmitter& events,
                                                      UnsavedChangesGuard& guard);

} // namespace trevalo::gtk
