#pragma once

#include "event_emitter.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace trevalo::gtk {

// Called with the project file (its path as file-system bytes) of a drop that brings one.
using ProjectDropped = std::function<void(std::string path)>;

// Takes desktop file drags away from the web view's own drop handling and reports them to the
// page as drag-enter, drag-over, drag-leave and drag-drop. A drop that brings a project
// (project_in_drop) is no drop of clips: the page sees the drag leave, and `project_dropped` gets
// the file.
void forward_file_drags(GtkWidget* web_view, const EventEmitter& events,
                        ProjectDropped project_dropped);

} // namespace trevalo::gtk
