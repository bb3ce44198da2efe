#include "file_drags.hpp"

#include "core/project_drop.hpp"
#include "core/utf8.hpp"
#include "glib_holders.hpp"

#include <optional>
#include <string>
#include <vector>

namespace trevalo::gtk {
namespace {

// GTK 3 sends drag-leave right before drag-drop; a leave is only reported if no drop follows
// within this delay.
constexpr guint leave_deferral_ms = 60;

// A drag is the host's only when it carries at least one local file; that is known once its
// list has arrived. Every other drag (a web link, text) is left to the web view untouched.
enum class Owner { unknown, host, web_view };

struct DragState {
  const EventEmitter* events = nullptr;
  ProjectDropped project_dropped;
  // The drag the owner belongs to: GTK reports each drag's steps with its own context.
  GRef<GdkDragContext> drag;
  Owner owner = Owner::unknown;
  bool data_requested = false;
  // Lists the host asked for and has not yet received; data the web view asked for itself
  // still reaches it.
  int awaiting_data = 0;
  bool entered = false;
  bool drop_pending = false;
  // The files as the system names them (bytes), and as the page is told of them (UTF-8).
  std::vector<std::string> files;
  std::vector<std::string> paths;
  int x = 0;
  int y = 0;
  guint pending_leave = 0;
};

nlohmann::json position_of(const DragState& state) {
  return {{"x", state.x}, {"y", state.y}};
}

nlohmann::json paths_of(const DragState& state) {
  return {{"paths", state.paths}, {"position", position_of(state)}};
}

void reset(DragState& state) {
  state.owner = Owner::unknown;
  state.data_requested = false;
  state.entered = false;
  state.drop_pending = false;
  state.files.clear();
  state.paths.clear();
}

// Starts afresh when a new drag comes by.
Owner owner_of(DragState& state, GdkDragContext* context) {
  if (state.drag.get() != context) {
    state.drag = GRef<GdkDragContext>::ref(context);
    state.owner = Owner::unknown;
    state.awaiting_data = 0;
  }
  return state.owner;
}

void cancel_pending_leave(DragState& state) {
  if (state.pending_leave != 0) {
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  }
}

GdkAtom uri_list_target() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list_target()) {
      return true;
    }
  }
  return false;
}

// The local files of the list, as the file system names them.
std::vector<std::string> files_from(GtkSelectionData* data) {
  std::vector<std::string> files;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) {
    return files;
  }
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) {
      files.emplace_back(path.get());
    }
  }
  g_strfreev(uris);
  return files;
}

void take_files(DragState& state, GtkSelectionData* data) {
  state.files = files_from(data);
  state.paths.clear();
  for (const auto& file : state.files) {
    state.paths.push_back(to_utf8_lossy(file));
  }
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (owner_of(state, context) == Owner::web_view || !offers_uri_list(context)) {
    return FALSE;
  }
  cancel_pending_leave(state);
  state.x = x;
  state.y = y;
  if (!state.data_requested) {
    state.data_requested = true;
    ++state.awaiting_data;
    gtk_drag_get_data(widget, context, uri_list_target(), time);
  } else if (state.entered) {
    state.events->emit(contract::event::drag_over, {{"position", position_of(state)}});
  }
  // Nothing is offered until the list shows local files.
  gdk_drag_status(context, state.owner == Owner::host ? GDK_ACTION_COPY : GdkDragAction{}, time);
  return TRUE;
}

gboolean emit_deferred_leave(gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  state.pending_leave = 0;
  const bool was_entered = state.entered;
  reset(state);
  if (was_entered) {
    state.events->emit(contract::event::drag_leave, nullptr);
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint /*time*/, gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (owner_of(state, context) == Owner::web_view) {
    return;
  }
  g_signal_stop_emission_by_name(widget, "drag-leave");
  cancel_pending_leave(state);
  state.pending_leave = g_timeout_add(leave_deferral_ms, emit_deferred_leave, &state);
}

// A drop of clips goes to the page; a dropped project is the host's to open, and for the page
// the drag only leaves.
void end_with_drop(DragState& state, GdkDragContext* context, guint time) {
  auto project = project_in_drop(state.files);
  if (!project) {
    if (!state.entered) {
      state.events->emit(contract::event::drag_enter, paths_of(state));
    }
    state.events->emit(contract::event::drag_drop, paths_of(state));
    reset(state);
    gtk_drag_finish(context, TRUE, FALSE, time);
    return;
  }
  const bool was_entered = state.entered;
  reset(state);
  if (was_entered) {
    state.events->emit(contract::event::drag_leave, nullptr);
  }
  // Finished before the project's question opens, so that the drag's source is not kept
  // waiting on the user.
  gtk_drag_finish(context, TRUE, FALSE, time);
  state.project_dropped(std::move(*project));
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  cancel_pending_leave(state);
  if (owner_of(state, context) == Owner::web_view || !offers_uri_list(context)) {
    return FALSE;
  }
  state.x = x;
  state.y = y;
  state.drop_pending = true;
  ++state.awaiting_data;
  // Ask for the data again: the drop's list is the one that counts.
  gtk_drag_get_data(widget, context, uri_list_target(), time);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint /*x*/, gint /*y*/,
                      GtkSelectionData* selection, guint /*info*/, guint time, gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  if (owner_of(state, context) == Owner::web_view || state.awaiting_data == 0) {
    return;
  }
  --state.awaiting_data;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  take_files(state, selection);
  if (state.paths.empty()) {
    // No local file: the web view's drag. Its next motion goes to the web view, which then
    // asks for the data it wants itself.
    const bool was_entered = state.entered;
    const bool dropped = state.drop_pending;
    reset(state);
    state.owner = Owner::web_view;
    if (was_entered) {
      state.events->emit(contract::event::drag_leave, nullptr);
    }
    if (dropped) {
      gtk_drag_finish(context, FALSE, FALSE, time);
    }
    return;
  }
  state.owner = Owner::host;
  if (state.drop_pending) {
    end_with_drop(state, context, time);
    return;
  }
  if (!state.entered && state.data_requested) {
    // Offered at once, so that a drop before the next motion is taken.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    state.entered = true;
    state.events->emit(contract::event::drag_enter, paths_of(state));
  }
}

} // namespace

void forward_file_drags(GtkWidget* web_view, const EventEmitter& events,
                        ProjectDropped project_dropped) {
  auto* state = new DragState{};
  state->events = &events;
  state->project_dropped = std::move(project_dropped);
  g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_object_set_data_full(G_OBJECT(web_view), "trevalo-drag-state", state, [](gpointer p) {
    auto* s = static_cast<DragState*>(p);
    cancel_pending_leave(*s);
    delete s;
  });
}

} // namespace trevalo::gtk
