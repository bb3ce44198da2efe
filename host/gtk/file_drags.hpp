#pragma once

#include "event_emitter.hpp"

#include <gtk/gtk.h>

namespace trevalo::gtk {

// Takes desktop file drags away from the web view's own drop handling and reports them to the
// page as drag-enter, drag-over, drag-leave and drag-drop.
void forward_file_drags(GtkWidget* web_view, const EventEmitter& events);

} // namespace trevalo::gtk
