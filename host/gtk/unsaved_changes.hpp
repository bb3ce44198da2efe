#pragma once

#include "core/project_session.hpp"
#include "core/save_wait.hpp"
#include "event_emitter.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// Keeps a show's work from being lost: closing the window, Quit and Load Project first ask
// whether to save the board's unsaved changes ("Save", "Close without saving", "Cancel"). Save
// asks the page to save to the project's file (through the save dialog for a board without one)
// and goes on only once that save has written; a failed or cancelled save keeps everything as it
// is. The window's title follows the project and its changes. A page that goes away (its web
// process ended, it was loaded again) before the save it was asked for takes the wait with it.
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
  // The page in `view` went away: a save asked of it will never come.
  void watch_page(WebKitWebView* view);

private:
  void ask(AfterSave next);
  void go_on(AfterSave next);
  static void on_response(GtkDialog* dialog, gint response, gpointer data);

  GtkApplication* app_;
  GtkWindow* window_;
  ProjectSession& project_;
  const EventEmitter& events_;
  GtkWidget* question_ = nullptr;
  AfterSave asked_ = AfterSave::nothing;
  // What follows the save the user chose in the question, once that save has written.
  SaveWait save_wait_;
};

} // namespace trevalo::gtk
