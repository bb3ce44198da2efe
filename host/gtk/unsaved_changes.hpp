#pragma once

#include "core/project_session.hpp"
#include "core/save_wait.hpp"
#include "core/show_quit.hpp"
#include "event_emitter.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {

// Keeps a show's work from being lost: closing the window, Quit, Load Project, New Project and a
// project dropped on the window first ask whether to save the board's unsaved changes ("Save",
// "Close without saving", "Cancel"). Save asks the page to save to the project's file (through
// the save dialog for a board without one) and goes on only once that save has written; a failed
// or cancelled save keeps everything as it is. The window's title follows the project and its
// changes. A page that goes away (its web process ended, it was loaded again) before the save it
// was asked for takes the wait with it.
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
  // In show mode only a second one within a few seconds does; the first has the page ask.
  void close();
  // File > Load Project: asks the page to load another project, which the user then picks in the
  // file dialog, once the changes are dealt with.
  void load();
  // File > New Project: asks the page to empty the board for a new show, once the changes are
  // dealt with.
  void start_new();
  // A project file dropped on the window: asks whether it becomes the show and, if so, loads it
  // as Load Project does once the changes are dealt with, without the file dialog.
  void open_dropped(std::string path);
  // While the page's board is locked for a show, Load Project, New Project, a dropped project and
  // the host's dialogs ask nothing: the page is told (`show-mode-refused` with `what`: "load",
  // "new", "drop", "dialog", or "quit" for a first Quit) and says why the show stays.
  // Whether show mode refuses `what`, telling the page so.
  bool refused_in_show_mode(const char* what);
  // The page in `view` went away: a save or a load asked of it will never come.
  void watch_page(WebKitWebView* view);

private:
  // What goes on once the changes are dealt with, and for a load, the dropped file it opens
  // (nothing: the page asks for one).
  struct Step {
    AfterSave what = AfterSave::nothing;
    std::optional<std::string> dropped;
  };
  // Asks first while the board holds changes; otherwise goes on at once.
  void deal_with_changes(Step step);
  void ask(Step step);
  void go_on(Step step);
  void page_gone();
  // The question answered goes; answers what was asked.
  Step end_question(GtkDialog* dialog);
  static void on_response(GtkDialog* dialog, gint response, gpointer data);
  static void on_open_response(GtkDialog* dialog, gint response, gpointer data);
  static void on_page_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static void on_page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer data);

  GtkApplication* app_;
  GtkWindow* window_;
  ProjectSession& project_;
  const EventEmitter& events_;
  // The one question open (about the changes, or whether to open a dropped project), if any.
  GtkWidget* question_ = nullptr;
  // What the open question decides on.
  Step asked_;
  // What follows the save the user chose in the question, once that save has written.
  SaveWait save_wait_;
  std::optional<std::string> dropped_after_save_;
  ShowQuit show_quit_;
};

} // namespace trevalo::gtk
