/*
 * Builds the modal OSC dialog and turns what it holds into an OscSettings when OK is pressed. The
 * builder lays out the widgets, stores them in one OscDialog that the window owns, and connects
 * the signals. The handlers get that same struct as their data. One handler recomputes which
 * choices make sense after each toggle or edit. The other reads the widgets on the response,
 * destroys the window and only then calls back. Nothing reaches the caller before that.
 */
#include "osc_dialog.hpp"

#include "core/passcode.hpp"

#include <string>
#include <utility>

namespace trevalo::gtk {
namespace {

// What the signal handlers share. The widgets belong to the window and are only pointed to here;
// the struct itself is deleted with the window, so no handler may use it once the window is gone.
struct OscDialog {
  GtkWidget* receive;
  GtkWidget* port;
  GtkWidget* passcode;
  GtkWidget* passcode_note;
  GtkWidget* remove;
  GtkWidget* others;
  GtkWidget* warning;
  // The record of the passcode set when the dialog opened, or empty.
  std::string current_passcode;
  // Moved out on OK, because it has to run after the window, and this struct with it, is given up.
  std::function<void(const OscSettings&)> accepted;
};

bool active(GtkWidget* check) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) != FALSE;
}

std::string typed(GtkWidget* entry) {
  return gtk_entry_get_text(GTK_ENTRY(entry));
}

// The passcode's record as the dialog stands: a typed one, the one set unless it is removed, or
// none.
bool keeps_a_passcode(const OscDialog& dialog) {
  // A typed passcode wins over the Remove tick, as it does in on_response. With a record set, an
  // empty field and Remove ticked this is false; typing "abc" makes it true again, with Remove
  // still ticked.
  return !typed(dialog.passcode).empty() ||
         (!dialog.current_passcode.empty() && !active(dialog.remove));
}

// The port and who may send mean nothing while OSC is not received; other computers only with a
// passcode.
void follow_choices(GtkWidget* /*widget*/, gpointer data) {
  const auto& dialog = *static_cast<OscDialog*>(data);
  const bool on = active(dialog.receive);
  // The check box for other computers is not in this list, since it depends on the passcode as
  // well and is set below.
  for (auto* widget : {dialog.port, dialog.passcode, dialog.passcode_note, dialog.remove}) {
    gtk_widget_set_sensitive(widget, on ? TRUE : FALSE);
  }
  const bool passcode = keeps_a_passcode(dialog);
  gtk_label_set_text(GTK_LABEL(dialog.passcode_note),
                     passcode ? "Senders must first send /trevalo/connect with the passcode."
                              : "Without a passcode any program on this computer can fire cues.");
  const bool others = on && passcode;
  gtk_widget_set_sensitive(dialog.others, others ? TRUE : FALSE);
  gtk_widget_set_sensitive(dialog.warning, others ? TRUE : FALSE);
  // The tick is cleared, not just greyed, so typing a passcode later does not bring the permission
  // back by itself. Turning off Receive alone leaves the tick as it was. No handler is connected
  // to this box, so the change does not call back into here.
  if (!passcode) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog.others), FALSE);
  }
}

void on_response(GtkDialog* window, gint response, gpointer data) {
  auto& dialog = *static_cast<OscDialog*>(data);
  // Both results live outside the dialog's struct, which goes with the window. For Cancel or a
  // closed window `accepted` stays empty and nothing is called.
  std::function<void(const OscSettings&)> accepted;
  OscSettings chosen;
  if (response == GTK_RESPONSE_OK) {
    // A port typed and not yet left counts as chosen.
    gtk_spin_button_update(GTK_SPIN_BUTTON(dialog.port));
    const auto passcode = typed(dialog.passcode);
    // The passcode is chosen in order: a typed one is hashed, else Remove gives an empty record,
    // else the record from the opening goes through unchanged. That last one is already a hash and
    // must not be hashed again.
    chosen = {active(dialog.receive),
              gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dialog.port)), active(dialog.others),
              !passcode.empty()       ? hash_passcode(passcode)
              : active(dialog.remove) ? std::string()
                                      : dialog.current_passcode};
    // The rule that other computers need a passcode is kept on the settings themselves and not
    // left to the state of the check box.
    chosen.allow_others = chosen.allow_others && !chosen.passcode.empty();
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
  // The port and passcode fields activate the default response, so Enter in either one presses OK.
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  GtkWidget* receive = gtk_check_button_new_with_mnemonic("_Receive OSC");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(receive), current.enabled ? TRUE : FALSE);
  GtkWidget* port_label = gtk_label_new_with_mnemonic("_Port");
  gtk_widget_set_halign(port_label, GTK_ALIGN_START);
  // The spin button clamps to this range, so a current port outside it is shown as the nearest
  // limit.
  GtkWidget* port = gtk_spin_button_new_with_range(min_osc_port, max_osc_port, 1);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(port), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(port), current.port);
  gtk_entry_set_activates_default(GTK_ENTRY(port), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(port_label), port);
  GtkWidget* passcode_label = gtk_label_new_with_mnemonic("Passco_de");
  gtk_widget_set_halign(passcode_label, GTK_ALIGN_START);
  GtkWidget* passcode = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(passcode), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(passcode), GTK_INPUT_PURPOSE_PASSWORD);
  // The field starts empty even when a passcode is set, as only its record is at hand; the
  // placeholder tells the two cases apart. Leaving it empty keeps the record.
  gtk_entry_set_placeholder_text(
      GTK_ENTRY(passcode), current.passcode.empty() ? "None" : "Set (type a new one to change it)");
  gtk_entry_set_activates_default(GTK_ENTRY(passcode), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(passcode_label), passcode);
  GtkWidget* passcode_note = gtk_label_new("");
  gtk_widget_set_halign(passcode_note, GTK_ALIGN_START);
  gtk_style_context_add_class(gtk_widget_get_style_context(passcode_note),
                              GTK_STYLE_CLASS_DIM_LABEL);
  GtkWidget* remove = gtk_check_button_new_with_mnemonic("Re_move the passcode");
  GtkWidget* others = gtk_check_button_new_with_mnemonic("_Allow other computers");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(others), current.allow_others ? TRUE : FALSE);
  GtkWidget* warning = gtk_label_new("Anyone on the network with the passcode can then fire cues.");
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
  gtk_grid_attach(GTK_GRID(grid), passcode_label, 0, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), passcode, 1, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), passcode_note, 0, 3, 2, 1);
  gtk_grid_attach(GTK_GRID(grid), remove, 0, 4, 2, 1);
  gtk_grid_attach(GTK_GRID(grid), others, 0, 5, 2, 1);
  gtk_grid_attach(GTK_GRID(grid), warning, 0, 6, 2, 1);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(window))), grid);

  // The values are matched to the fields by position, so their order must follow the struct's
  // declaration.
  auto* dialog = new OscDialog{receive, port,    passcode,         passcode_note,      remove,
                               others,  warning, current.passcode, std::move(accepted)};
  // Ties the struct's life to the window's, however the window ends: by a response or along with
  // its parent.
  g_object_set_data_full(G_OBJECT(window), "trevalo-osc-dialog", dialog,
                         [](gpointer data) { delete static_cast<OscDialog*>(data); });
  // Run once by hand, since no signal has fired yet: it fills in the empty note and sets what is
  // greyed at the start.
  follow_choices(nullptr, dialog);
  g_signal_connect(receive, "toggled", G_CALLBACK(follow_choices), dialog);
  g_signal_connect(remove, "toggled", G_CALLBACK(follow_choices), dialog);
  g_signal_connect(passcode, "changed", G_CALLBACK(follow_choices), dialog);
  g_signal_connect(window, "response", G_CALLBACK(on_response), dialog);
  // This shows every child, so the Remove box can be hidden only afterwards; the other way round
  // it would reappear.
  gtk_widget_show_all(window);
  // Removing means something only while a passcode is set.
  gtk_widget_set_visible(remove, current.passcode.empty() ? FALSE : TRUE);
}

} // namespace trevalo::gtk
