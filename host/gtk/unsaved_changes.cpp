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

} // namespace

UnsavedChangesGuard::UnsavedChangesGuard(GtkApplication* app, GtkWindow* window,
                                         ProjectSession& project, const EventEmitter& events)
    : app_(app), window_(window), project_(project), events_(events) {
  project_.on_title_change = [this] {
    gtk_window_set_title(window_, project_.window_title().c_str());
  };
  project_.on_save_end = [this](bool written) {
    const Next next = after_save_;
    after_save_ = Next::nothing;
    if (written) {
      go_on(next);
    }
  };
  gtk_window_set_title(window_, project_.window_title().c_str());
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

void UnsavedChangesGuard::close() {
  if (project_.changed()) {
    ask(Next::close);
  } else {
    go_on(Next::close);
  }
}

void UnsavedChangesGuard::load() {
  if (project_.changed()) {
    ask(Next::load);
  } else {
    go_on(Next::load);
  }
}

void UnsavedChangesGuard::go_on(Next next) {
  switch (next) {
  case Next::close:
    g_application_quit(G_APPLICATION(app_));
    break;
  case Next::load:
    events_.emit("request-load", nullptr);
    break;
  case Next::nothing:
    break;
  }
}

void UnsavedChangesGuard::ask(Next next) {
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
  const Next next = guard.asked_;
  guard.asked_ = Next::nothing;
  guard.question_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response == response_save) {
    guard.after_save_ = next;
    guard.events_.emit("request-save-current", nullptr);
  } else if (response == response_discard) {
    guard.go_on(next);
  }
}

} // namespace trevalo::gtk
