#include "osc_dialog.hpp"

#include <utility>

namespace trevalo::gtk {
namespace {

struct OscDialog {
  GtkWidget* receive;
  GtkWidget* port;
  GtkWidget* others;
  GtkWidget* warning;
  std::function<void(const OscSettings&)> accepted;
};

bool active(GtkWidget* check) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) != FALSE;
}

// The port and who may send mean nothing while OSC is not received.
void follow_receive(GtkToggleButton* /*button*/, gpointer data) {
  const auto& dialog = *static_cast<OscDialog*>(data);
  const gboolean on = active(dialog.receive) ? TRUE : FALSE;
  for (auto* widget : {dialog.port, dialog.others, dialog.warning}) {
    gtk_widget_set_sensitive(widget, on);
  }
}

void on_response(GtkDialog* window, gint response, gpointer data) {
  auto& dialog = *static_cast<OscDialog*>(data);
  std::function<void(const OscSettings&)> accepted;
  OscSettings chosen;
  if (response == GTK_RESPONSE_OK) {
    // A port typed and not yet left counts as chosen.
    gtk_spin_button_update(GTK_SPIN_BUTTON(dialog.port));
    chosen = {active(dialog.receive),
              gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog.port)),
              active(dialog.others)};
    accepted = std::move(dialog.accepted);
  }
  // Closed first: a port that cannot be opened is then told over the window, not the dialog.
  gtk_widget_destroy(GTK_WIDGET(window));
  if (accepted) {
    accepted(chosen);
  }
}

} // namespace

void ask_osc_settings(GtkWindow* parent, const OscSettings& current,
                      std::function<void(const OscSettings&)> accepted) {
  GtkWidget* window = gtk_dialog_new_with_buttons(
      "OSC", parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  GtkWidget* receive = gtk_check_button_new_with_mnemonic("_Receive OSC");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(receive), current.enabled ? TRUE : FALSE);
  GtkWidget* port_label = gtk_label_new_with_mnemonic("_Port");
  gtk_widget_set_halign(port_label, GTK_ALIGN_START);
  GtkWidget* port = gtk_spin_button_new_with_range(min_osc_port, max_osc_port, 1);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(port), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(port), current.port);
  gtk_entry_set_activates_default(GTK_ENTRY(port), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(port_label), port);
  GtkWidget* others = gtk_check_button_new_with_mnemonic("_Allow other computers");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(others), current.allow_others ? TRUE : FALSE);
  GtkWidget* warning = gtk_label_new("Anyone on the network can then fire cues.");
  gtk_widget_set_halign(warning, GTK_ALIGN_START);
  // Under the check box it explains, level with its label.
  gtk_widget_set_margin_start(warning, 24);
  gtk_style_context_add_class(gtk_widget_get_style_context(warning), GTK_STYLE_CLASS_DIM_LABEL);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  gtk_grid_attach(GTK_GRID(grid), receive, 0, 0, 2, 1);
  gtk_grid_attach(GTK_GRID(grid), port_label, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), port, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), others, 0, 2, 2, 1);
  gtk_grid_attach(GTK_GRID(grid), warning, 0, 3, 2, 1);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(window))), grid);

  auto* dialog = new OscDialog{receive, port, others, warning, std::move(accepted)};
  g_object_set_data_full(G_OBJECT(window), "trevalo-osc-dialog", dialog,
                         [](gpointer data) { delete static_cast<OscDialog*>(data); });
  follow_receive(nullptr, dialog);
  g_signal_connect(receive, "toggled", G_CALLBACK(follow_receive), dialog);
  g_signal_connect(window, "response", G_CALLBACK(on_response), dialog);
  gtk_widget_show_all(window);
}

} // namespace trevalo::gtk
