#include "script_dialogs.hpp"

#include "glib_holders.hpp"

#include <memory>

namespace trevalo::gtk {
namespace {

constexpr const char* dialog_title = "Trevalo";
// The dialog the view has open, kept on the view so that it can go with the page that asked.
constexpr const char* open_dialog_key = "trevalo-open-script-dialog";

// Closing sends the page its answer; until then the page's script waits.
struct ScriptDialogClose {
  void operator()(WebKitScriptDialog* request) const {
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
  }
};
using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, ScriptDialogClose>;

// One open dialog. It holds the view: a view disposed of while the dialog is open (the window
// closing) must still be there when the dialog lets go of it.
struct OpenDialog {
  ScriptDialogPtr request;
  GRef<WebKitWebView> view;
  GtkWidget* entry = nullptr;
};

void on_answer(GtkDialog* dialog, gint response, gpointer data) {
  const auto& open = *static_cast<OpenDialog*>(data);
  WebKitScriptDialog* request = open.request.get();
  const gboolean accepted = response == GTK_RESPONSE_OK ? TRUE : FALSE;
  switch (webkit_script_dialog_get_dialog_type(request)) {
  case WEBKIT_SCRIPT_DIALOG_ALERT:
    break;
  case WEBKIT_SCRIPT_DIALOG_CONFIRM:
  case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
    webkit_script_dialog_confirm_set_confirmed(request, accepted);
    break;
  case WEBKIT_SCRIPT_DIALOG_PROMPT:
    // Left unset, the prompt answers null, as a cancelled prompt does in a browser.
    if (accepted != FALSE) {
      webkit_script_dialog_prompt_set_text(request, gtk_entry_get_text(GTK_ENTRY(open.entry)));
    }
    break;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// However the dialog goes (answered, its parent window destroyed, the page's process ended), the
// page gets its answer at once.
void on_destroy(GtkWidget* dialog, gpointer data) {
  auto& open = *static_cast<OpenDialog*>(data);
  open.request.reset();
  auto* view = G_OBJECT(open.view.get());
  if (g_object_get_data(view, open_dialog_key) == dialog) {
    g_object_set_data(view, open_dialog_key, nullptr);
  }
}

GtkWidget* new_dialog(GtkWindow* parent, WebKitScriptDialogType type, const char* message) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  const char* text = message != nullptr ? message : "";
  switch (type) {
  case WEBKIT_SCRIPT_DIALOG_ALERT:
    return gtk_message_dialog_new(parent, flags, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text);
  case WEBKIT_SCRIPT_DIALOG_CONFIRM:
  case WEBKIT_SCRIPT_DIALOG_PROMPT:
    return gtk_message_dialog_new(parent, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "%s",
                                  text);
  case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Stay on Page", GTK_RESPONSE_CANCEL, "_Leave Page",
                           GTK_RESPONSE_OK, nullptr);
    return dialog;
  }
  }
  return nullptr;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer parent) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  GtkWidget* dialog =
      new_dialog(GTK_WINDOW(parent), type, webkit_script_dialog_get_message(request));
  if (dialog == nullptr) {
    return FALSE;
  }
  gtk_window_set_title(GTK_WINDOW(dialog), dialog_title);
  // Return takes the default answer: OK, except that leaving the page has to be chosen.
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  leaving ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);

  auto open = std::make_unique<OpenDialog>();
  open->request = ScriptDialogPtr(webkit_script_dialog_ref(request));
  open->view = GRef<WebKitWebView>::ref(view);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const char* proposed = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(open->entry), proposed != nullptr ? proposed : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_container_add(GTK_CONTAINER(area), open->entry);
    gtk_widget_show(open->entry);
    gtk_widget_grab_focus(open->entry);
  }

  g_object_set_data(G_OBJECT(view), open_dialog_key, dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(on_answer), open.get());
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(on_destroy), open.release(),
      [](gpointer data, GClosure* /*closure*/) { delete static_cast<OpenDialog*>(data); },
      G_CONNECT_DEFAULT);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

// The page that asked is gone: its question goes with it, rather than waiting for an answer
// that nothing would receive.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason /*reason*/,
                               gpointer /*data*/) {
  if (auto* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), open_dialog_key))) {
    gtk_widget_destroy(dialog);
  }
}

} // namespace

void show_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

} // namespace trevalo::gtk
