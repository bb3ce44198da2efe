#pragma once

#include "remote_control.hpp"

#include <gtk/gtk.h>

namespace trevalo::gtk {

// The MIDI bindings dialog (Audio > MIDI Bindings...): GO, Stop all, Fade all and the master
// level, each with the message bound to it, Learn (the next fitting message becomes the binding)
// and Clear. OK applies and keeps the bindings; Cancel and closing change nothing. `remote`
// outlives the dialog.
void ask_midi_bindings(GtkWindow* parent, RemoteControl& remote);

} // namespace trevalo::gtk
