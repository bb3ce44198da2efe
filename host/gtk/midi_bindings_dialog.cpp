/*
 * Lets the user edit the MIDI bindings on a copy, which goes back to the remote control only on
 * OK. While a row is learning, the remote control passes its messages to take, which stores the
 * first fitting one in the copy. Handlers change the copy or the learning state and then call
 * show, which redraws the rows from both. The state belongs to the window as object data, and
 * learning is stopped on response and on destroy, so the remote control keeps no callback into
 * freed state.
 */
#include "midi_bindings_dialog.hpp"

#include <array>
#include <optional>
#include <string>

namespace trevalo::gtk {
namespace {

// Matched by index with midi_bindings_in_order, so both must change order together. A surplus
// title does not compile, but a missing one would be a null pointer.
constexpr std::array<const char*, midi_bindings_in_order.size()> titles = {
    "GO", "Stop all", "Fade all", "Master level"};
constexpr const char* press_prompt = "Play the note or press the control...";
constexpr const char* fader_prompt = "Move the fader (a controller)...";
constexpr int trigger_width_chars = 34;

struct Row {
  MidiBinding binding;
  GtkWidget* shown;
  GtkWidget* learn;
  GtkWidget* clear;
};

// The working state of one open dialog. At most one binding is learning at a time, and an empty
// `learning` means none is.
struct BindingsDialog {
  RemoteControl* remote;
  MidiBindings bindings;
  std::array<Row, midi_bindings_in_order.size()> rows;
  std::optional<MidiBinding> learning;
  // Set while the dialog sets its own Learn buttons, whose toggles then are no user's.
  bool showing = false;
};

// Brings labels and buttons in line with the state. A learning row shows its prompt instead of its
// trigger, and the master level has its own because it needs a controller.
void show(BindingsDialog& dialog) {
  dialog.showing = true;
  for (const auto& row : dialog.rows) {
    const bool learning = dialog.learning == row.binding;
    const auto& trigger = dialog.bindings[row.binding];
    std::string text = "None";
    if (learning) {
      text = row.binding == MidiBinding::master ? fader_prompt : press_prompt;
    } else if (trigger) {
      text = midi_trigger_text(*trigger);
    }
    gtk_label_set_text(GTK_LABEL(row.shown), text.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(row.learn), learning ? TRUE : FALSE);
  }
  dialog.showing = false;
}

// May be called when nothing is being learnt: closing by a button gets here twice, from the
// response and then from the destroy handler.
void stop_learning(BindingsDialog& dialog) {
  dialog.learning.reset();
  dialog.remote->learn_with(nullptr);
}

// While a binding is learnt, every message stops here: none fires a cue meanwhile. The first
// that fits becomes the binding, and is taken from any other binding, so that one message runs
// one action.
bool take(BindingsDialog& dialog, const nlohmann::json& message) {
  if (!dialog.learning) {
    return false;
  }
  if (auto trigger = learnt_trigger(*dialog.learning, message)) {
    // Clearing comes before the assignment, or it would erase the new binding too. If GO holds a
    // note and Stop all learns the same one, GO falls back to "None" and Stop all gets the note.
    for (const auto binding : midi_bindings_in_order) {
      if (dialog.bindings[binding] == trigger) {
        dialog.bindings[binding].reset();
      }
    }
    dialog.bindings[*dialog.learning] = trigger;
    stop_learning(dialog);
    show(dialog);
  }
  return true;
}

const Row* row_of(const BindingsDialog& dialog, const GtkWidget* widget) {
  for (const auto& row : dialog.rows) {
    if (row.learn == widget || row.clear == widget) {
      return &row;
    }
  }
  return nullptr;
}

// Pressing Learn on a second row moves the learning there. The call to show then releases the
// first button, and the toggle this causes is ignored because `showing` is set.
void on_learn_toggled(GtkToggleButton* button, gpointer data) {
  auto& dialog = *static_cast<BindingsDialog*>(data);
  const Row* row = row_of(dialog, GTK_WIDGET(button));
  if (dialog.showing || row == nullptr) {
    return;
  }
  if (gtk_toggle_button_get_active(button) != FALSE) {
    dialog.learning = row->binding;
    auto* learner = &dialog;
    dialog.remote->learn_with(
        [learner](const nlohmann::json& message) { return take(*learner, message); });
  } else if (dialog.learning == row->binding) {
    stop_learning(dialog);
  }
  show(dialog);
}

void on_clear(GtkButton* button, gpointer data) {
  auto& dialog = *static_cast<BindingsDialog*>(data);
  const Row* row = row_of(dialog, GTK_WIDGET(button));
  if (row == nullptr) {
    return;
  }
  // A cleared row must also stop learning, or the next fitting message would bind it again.
  if (dialog.learning == row->binding) {
    stop_learning(dialog);
  }
  dialog.bindings[row->binding].reset();
  show(dialog);
}

// Learning ends before the bindings are applied, so messages no longer go to the dialog by then.
// Any response other than OK drops the copy together with the window.
void on_bindings_response(GtkDialog* window, gint response, gpointer data) {
  auto& dialog = *static_cast<BindingsDialog*>(data);
  stop_learning(dialog);
  if (response == GTK_RESPONSE_OK) {
    dialog.remote->change_midi_bindings(dialog.bindings);
  }
  gtk_widget_destroy(GTK_WIDGET(window));
}

// Closed any way at all (with its parent, say), it learns no more.
void on_destroy(GtkWidget* /*window*/, gpointer data) {
  stop_learning(*static_cast<BindingsDialog*>(data));
}

} // namespace

void ask_midi_bindings(GtkWindow* parent, RemoteControl& remote) {
  GtkWidget* window = gtk_dialog_new_with_buttons(
      "MIDI Bindings", parent,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
      GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  auto* dialog = new BindingsDialog{&remote, remote.midi_bindings(), {}, std::nullopt};
  // The data is freed when the window is finalized, which comes after its destroy signal, so
  // on_destroy can still use it.
  g_object_set_data_full(G_OBJECT(window), "trevalo-midi-bindings", dialog,
                         [](gpointer data) { delete static_cast<BindingsDialog*>(data); });

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  const bool available = remote.midi().available();
  int line = 0;
  if (!available) {
    GtkWidget* note = gtk_label_new("MIDI is not available: the ALSA sequencer could not be "
                                    "opened. Bindings can be cleared but not learnt.");
    gtk_label_set_line_wrap(GTK_LABEL(note), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(note), trigger_width_chars + 20);
    gtk_label_set_xalign(GTK_LABEL(note), 0);
    gtk_grid_attach(GTK_GRID(grid), note, 0, line++, 4, 1);
  }
  for (std::size_t i = 0; i < midi_bindings_in_order.size(); ++i, ++line) {
    GtkWidget* title = gtk_label_new(titles.at(i));
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    GtkWidget* shown = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(shown), 0);
    gtk_label_set_width_chars(GTK_LABEL(shown), trigger_width_chars);
    GtkWidget* learn = gtk_toggle_button_new_with_label("Learn");
    gtk_widget_set_sensitive(learn, available ? TRUE : FALSE);
    GtkWidget* clear = gtk_button_new_with_label("Clear");
    // The row is stored before its signals are connected, since the handlers find their binding by
    // looking the button up in the rows.
    dialog->rows.at(i) = Row{midi_bindings_in_order.at(i), shown, learn, clear};
    g_signal_connect(learn, "toggled", G_CALLBACK(on_learn_toggled), dialog);
    g_signal_connect(clear, "clicked", G_CALLBACK(on_clear), dialog);
    gtk_grid_attach(GTK_GRID(grid), title, 0, line, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), shown, 1, line, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), learn, 2, line, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), clear, 3, line, 1, 1);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(window))), grid);
  show(*dialog);
  g_signal_connect(window, "response", G_CALLBACK(on_bindings_response), dialog);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), dialog);
  gtk_widget_show_all(window);
}

} // namespace trevalo::gtk
