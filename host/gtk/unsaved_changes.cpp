#include "unsaved_changes.hpp"

namespace trevalo::gtk {
namespace {

constexpr const char* dialog_title = "Trevalo";

enum Response : gint {
  response_save = GTK_RESPONSE_ACCEPT,
  response_discard = GTK_RESPONSE_REJECT,
  response_cancel = GTK_RESPONSE_CANCEL,
};

// The window's close button asks instead of closing while there are changes.
gboolean on_delete(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  static_cast<UnsavedChangesGuard*>(data)->close();
  return TRUE;
}

void on_page_load(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) {
    static_cast<SaveWait*>(data)->forget();
  }
}

void on_page_ended(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason /*reason*/,
                   gpointer data) {
  static_cast<SaveWait*>(data)->forget();
}

} // namespace

UnsavedChangesGuard::UnsavedChangesGuard(GtkApplication* app, GtkWindow* window,
                                         ProjectSession& project, const EventEmitter& events)
    : app_(app), window_(window), project_(project), events_(events) {
  project_.on_title_change = [this] {
    gtk_window_set_title(window_, project_.window_title().c_str());
  };
  project_.on_save_end = [this](bool written, std::optional<std::uint64_t> token) {
    go_on(save_wait_.ended(token, written));
  };
  gtk_window_set_title(window_, project_.window_title().c_str());
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

void UnsavedChangesGuard::close() {
  if (project_.changed()) {
    ask(AfterSave::close);
  } else {
    go_on(AfterSave::close);
  }
}

void UnsavedChangesGuard::load() {
  if (project_.changed()) {
    ask(AfterSave::load);
  } else {
    go_on(AfterSave::load);
  }
}

void UnsavedChangesGuard::go_on(AfterSave next) {
  switch (next) {
  case AfterSave::close:
    g_application_quit(G_APPLICATION(app_));
    break;
  case AfterSave::load:
    events_.emit("request-load", nullptr);
    break;
  case AfterSave::nothing:
    break;
  }
}

void UnsavedChangesGuard::ask(AfterSave next) {
  // One question at a time; asking again only brings it forward.
  if (question_ != nullptr) {
    gtk_window_present(GTK_WINDOW(question_));
    return;
  }
  asked_ = next;
  question_ = gtk_message_dialog_new(
      window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", project_.close_question().c_str());
  gtk_window_set_title(GTK_WINDOW(question_), dialog_title);
  gtk_dialog_add_buttons(GTK_DIALOG(question_), "Close _without saving", response_discard,
                         "_Cancel", response_cancel, "_Save", response_save, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question_), response_save);
  g_signal_connect(question_, "response", G_CALLBACK(on_response), this);
  gtk_widget_show_all(question_);
}

void UnsavedChangesGuard::on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& guard = *static_cast<UnsavedChangesGuard*>(data);
  const AfterSave next = guard.asked_;
  guard.asked_ = AfterSave::nothing;
  guard.question_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response == response_save) {
    guard.events_.emit("request-save-current", {{"token", guard.save_wait_.start(next)}});
  } else if (response == response_discard) {
    guard.go_on(next);
  }
}

void UnsavedChangesGuard::watch_page(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_page_load), &save_wait_);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_ended), &save_wait_);
}

} // namespace trevalo::gtk
