#pragma once

#include "core/result.hpp"
#include "remote_control.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <variant>

namespace trevalo::gtk {

// Appends a section to the menu bar's Audio menu (made before Help when there is none): MIDI
// Input, a check item per source that may be connected to the app's port, kept up to date as
// devices and programs come and go; MIDI Bindings..., messages learnt for GO, stop all, fade all
// and the master level; and OSC..., the settings dialog. Call after the menu bar is
// installed; `remote` outlives the application's menus. The dialogs open only when `refused`
// (asked each time, telling the user why) says no: show mode keeps them closed.
[[nodiscard]] Result<std::monostate> install_remote_menu(GtkApplication* app, GtkWindow* parent,
                                                         RemoteControl& remote,
                                                         std::function<bool()> refused);

} // namespace trevalo::gtk
