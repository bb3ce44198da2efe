/*
 * Puts a question between a wish to quit, load or start anew and the act itself whenever the board
 * has unsaved changes. Each wish becomes a step, which runs at once on an unchanged board or waits
 * in the open question. Choosing Save parks the step until the project session reports that save's
 * end; discarding runs it directly, and cancelling drops it. Signal handlers and session callbacks
 * hold a plain pointer to the guard, so it must outlive them.
 */
#include "unsaved_changes.hpp"

#include "core/project_drop.hpp"

#include <utility>

namespace trevalo::gtk {
namespace {

constexpr const char* dialog_title = "Trevalo";

// Save and Open share one value, which works because each question has its own response handler.
enum Response : gint {
  response_save = GTK_RESPONSE_ACCEPT,
  response_discard = GTK_RESPONSE_REJECT,
  response_cancel = GTK_RESPONSE_CANCEL,
  response_open = GTK_RESPONSE_ACCEPT,
};

// A modal question of the main window, titled like the app's other dialogs, answered through
// `on_answer`. The caller adds its buttons and shows it.
GtkWidget* new_question(GtkWindow* parent, const std::string& text, GCallback on_answer,
                        gpointer data) {
  // The text goes through "%s" so that a percent sign in it, say from a file name, is not read as
  // a format.
  GtkWidget* question = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(question), dialog_title);
  g_signal_connect(question, "response", on_answer, data);
  return question;
}

// The window's close button asks instead of closing while there are changes.
gboolean on_delete(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  static_cast<UnsavedChangesGuard*>(data)->close();
  // TRUE keeps GTK from destroying the window; go_on() ends the application instead.
  return TRUE;
}

} // namespace

UnsavedChangesGuard::UnsavedChangesGuard(GtkApplication* app, GtkWindow* window,
                                         ProjectSession& project, const EventEmitter& events)
    : app_(app), window_(window), project_(project), events_(events) {
  project_.on_title_change = [this] {
    gtk_window_set_title(window_, project_.window_title().c_str());
  };
  project_.on_save_end = [this](bool written, std::optional<std::uint64_t> token) {
    // The token tells the save asked for here from others. The dropped path is taken out as it is
    // used, so it serves one load only.
    const AfterSave next = save_wait_.ended(token, written);
    if (next != AfterSave::nothing) {
      go_on({next, std::exchange(dropped_after_save_, std::nullopt)});
    }
  };
  // The callback above hears only of later changes, so the first title is set here.
  gtk_window_set_title(window_, project_.window_title().c_str());
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

void UnsavedChangesGuard::close() {
  if (!show_quit_.goes_on(project_.show_mode(), ShowQuit::Clock::now())) {
    // Called to tell the page; its result is not needed, as the refusal was decided above.
    refused_in_show_mode("quit");
    return;
  }
  deal_with_changes({AfterSave::close, std::nullopt});
}

void UnsavedChangesGuard::load() {
  if (!refused_in_show_mode("load")) {
    deal_with_changes({AfterSave::load, std::nullopt});
  }
}

void UnsavedChangesGuard::start_new() {
  if (!refused_in_show_mode("new")) {
    deal_with_changes({AfterSave::new_project, std::nullopt});
  }
}

bool UnsavedChangesGuard::refused_in_show_mode(const char* what) {
  if (!project_.show_mode()) {
    return false;
  }
  // No question over a show: the page says why nothing happens.
  events_.emit(contract::event::show_mode_refused, {{"what", what}});
  return true;
}

void UnsavedChangesGuard::deal_with_changes(Step step) {
  if (project_.changed()) {
    ask(std::move(step));
  } else {
    go_on(std::move(step));
  }
}

void UnsavedChangesGuard::go_on(Step step) {
  switch (step.what) {
  case AfterSave::close:
    // Quits directly, since closing the window would raise delete-event and ask again.
    g_application_quit(G_APPLICATION(app_));
    break;
  case AfterSave::load:
    // The page's load asks the host for the project: the dropped one, or none, which it then
    // asks the user for. Set here, so that no drop an earlier load left unused can stand in.
    project_.set_dropped(std::move(step.dropped));
    events_.emit(contract::event::request_load, nullptr);
    break;
  case AfterSave::new_project:
    events_.emit(contract::event::request_new, nullptr);
    break;
  case AfterSave::nothing:
    break;
  }
}

void UnsavedChangesGuard::ask(Step step) {
  // One question at a time; asking again only brings it forward.
  if (question_ != nullptr) {
    // The new step is discarded: if the question was asked for New Project, a Quit meanwhile only
    // raises it, and its answer still leads to the new project.
    gtk_window_present(GTK_WINDOW(question_));
    return;
  }
  asked_ = std::move(step);
  question_ = new_question(window_, project_.close_question(), G_CALLBACK(on_response), this);
  gtk_dialog_add_buttons(GTK_DIALOG(question_), "Close _without saving", response_discard,
                         "_Cancel", response_cancel, "_Save", response_save, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question_), response_save);
  gtk_widget_show_all(question_);
}

UnsavedChangesGuard::Step UnsavedChangesGuard::end_question(GtkDialog* dialog) {
  // Cleared before the caller goes on, because the next step may be a question of its own and
  // ask() would take this one as still open.
  question_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  return std::exchange(asked_, Step{});
}

void UnsavedChangesGuard::on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& guard = *static_cast<UnsavedChangesGuard*>(data);
  Step next = guard.end_question(dialog);
  if (response == response_save) {
    // Stored before the page is asked to save, so that it is in place when the save ends. The
    // wait, too, is started before the event goes out, as its token is part of the event.
    guard.dropped_after_save_ = std::move(next.dropped);
    guard.events_.emit(contract::event::request_save_current,
                       {{"token", guard.save_wait_.start(next.what)}});
  } else if (response == response_discard) {
    guard.go_on(std::move(next));
  } else {
    // Cancelled (or closed): no load follows, so no dropped project may wait for one.
    guard.project_.set_dropped(std::nullopt);
  }
}

void UnsavedChangesGuard::open_dropped(std::string path) {
  if (refused_in_show_mode("drop")) {
    return;
  }
  if (question_ != nullptr) {
    gtk_window_present(GTK_WINDOW(question_));
    return;
  }
  // `path` is copied, not moved, because the question's text below still needs it.
  asked_ = {AfterSave::load, path};
  question_ =
      new_question(window_, open_dropped_question(path), G_CALLBACK(on_open_response), this);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s",
                                           "The board becomes that project.");
  gtk_dialog_add_buttons(GTK_DIALOG(question_), "_Cancel", response_cancel, "_Open", response_open,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question_), response_open);
  gtk_widget_show_all(question_);
}

void UnsavedChangesGuard::on_open_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& guard = *static_cast<UnsavedChangesGuard*>(data);
  Step next = guard.end_question(dialog);
  if (response == response_open) {
    // A drop can thus bring two questions. On a changed board, Open leads to ask(), Save to a wait
    // holding the path, and the written save to go_on(), which hands the path over and requests
    // the load.
    guard.deal_with_changes(std::move(next));
  } else {
    guard.project_.set_dropped(std::nullopt);
  }
}

void UnsavedChangesGuard::page_gone() {
  // Show mode was set for the page that went; left on, it would go on refusing Load and New. An
  // open question stays, and its answer goes to the next page.
  project_.set_show_mode(false);
  save_wait_.forget();
  dropped_after_save_.reset();
  project_.set_dropped(std::nullopt);
}

void UnsavedChangesGuard::on_page_load(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                       gpointer data) {
  // Only the start counts: later stages belong to the new page, whose own requests must not be
  // forgotten.
  if (event == WEBKIT_LOAD_STARTED) {
    static_cast<UnsavedChangesGuard*>(data)->page_gone();
  }
}

void UnsavedChangesGuard::on_page_ended(WebKitWebView* /*view*/,
                                        WebKitWebProcessTerminationReason /*reason*/,
                                        gpointer data) {
  static_cast<UnsavedChangesGuard*>(data)->page_gone();
}

void UnsavedChangesGuard::watch_page(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_page_load), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_ended), this);
}

} // namespace trevalo::gtk
