#pragma once

#include "core/project_session.hpp"
#include "event_emitter.hpp"

#include <gtk/gtk.h>

namespace trevalo::gtk {

// Keeps a show's work from being lost: closing the window, Quit and Load Project first ask
// whether to save the board's unsaved changes ("Save", "Close without saving", "Cancel"). Save
// asks the page to save to the project's file (through the save dialog for a board without one)
// and goes on only once that save has written; a failed or cancelled save keeps everything as it
// is. The window's title follows the project and its changes.
class UnsavedChangesGuard {
public:
  UnsavedChangesGuard(GtkApplication* app, GtkWindow* window, ProjectSession& project,
                      const EventEmitter& events);
  UnsavedChangesGuard(const UnsavedChangesGuard&) = delete;
  UnsavedChangesGuard& operator=(const UnsavedChangesGuard&) = delete;
  UnsavedChangesGuard(UnsavedChangesGuard&&) = delete;
  UnsavedChangesGuard& operator=(UnsavedChangesGuard&&) = delete;
  ~UnsavedChangesGuard() = default;

  // Quit, or the window's close button: ends the application, once the changes are dealt with.
  void close();
  // File > Load Project: asks the page to load another project, once the changes are dealt with.
  void load();

  enum class Next { nothing, close, load };

private:
  void ask(Next next);
  void go_on(Next next);
  static void on_response(GtkDialog* dialog, gint response, gpointer data);

  GtkApplication* app_;
  GtkWindow* window_;
  ProjectSession& project_;
  const EventEmitter& events_;
  GtkWidget* question_ = nullptr;
  Next asked_ = Next::nothing;
  // What follows the save the user chose in the question, once it has written.
  Next after_save_ = Next::nothing;
};

} // namespace trevalo::gtk
