/*
 * Offers the sound outputs as radio items and a test tone, both driven by application-wide
 * actions. The items hold no marks of their own: the one whose target equals the state of the
 * output action shows as chosen. A choice goes to SoundOutput first and the list is then rebuilt
 * from what its devices report, so the menu follows that object and keeps no second copy of the
 * choice.
 */
#include "audio_menu.hpp"

#include "menu_label.hpp"

#include <algorithm>

namespace trevalo::gtk {
namespace {

constexpr const char* choose_action = "output_device";
constexpr const char* test_tone_action = "test_tone";

// The radio items' common state: the chosen sink's name, "" for the system default.
GVariant* choice_state(const OutputDevices& devices) {
  // The variant is floating, and the action that receives it as its state takes it over, so no
  // caller frees it.
  return g_variant_new_string(devices.chosen() ? devices.chosen()->c_str() : "");
}

} // namespace

AudioMenu::AudioMenu(GtkApplication* app, const EventEmitter& events, SoundOutput& output)
    : app_(app), events_(events), output_(output),
      choose_(g_simple_action_new_stateful(choose_action, G_VARIANT_TYPE_STRING,
                                           choice_state(output.devices()))),
      test_tone_(g_simple_action_new(test_tone_action, nullptr)), outputs_(g_menu_new()),
      menu_(g_menu_new()) {
  g_signal_connect(choose_.get(), "activate", G_CALLBACK(on_output_chosen), this);
  g_signal_connect(test_tone_.get(), "activate", G_CALLBACK(on_test_tone), this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(choose_.get()));
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(test_tone_.get()));
  refresh();
  g_menu_append_submenu(menu_.get(), "Output", G_MENU_MODEL(outputs_.get()));
  const std::string tone = std::string("app.") + test_tone_action;
  g_menu_append(menu_.get(), "Test tone", tone.c_str());
}

// The application's action map holds references of its own to both actions, so the handlers, which
// carry a bare `this`, are cut before the object goes. The application must still exist here.
AudioMenu::~AudioMenu() {
  g_signal_handlers_disconnect_by_data(choose_.get(), this);
  g_signal_handlers_disconnect_by_data(test_tone_.get(), this);
  g_action_map_remove_action(G_ACTION_MAP(app_), choose_action);
  g_action_map_remove_action(G_ACTION_MAP(app_), test_tone_action);
}

void AudioMenu::refresh() {
  g_simple_action_set_state(choose_.get(), choice_state(output_.devices()));
  // The same GMenu is emptied and refilled, because the submenu already shown refers to this
  // object and follows its changes.
  g_menu_remove_all(outputs_.get());
  const std::string action = std::string("app.") + choose_action;
  for (const auto& item : output_.devices().menu_items()) {
    GObjectPtr<GMenuItem> entry(g_menu_item_new(menu_label(item.label).c_str(), nullptr));
    g_menu_item_set_action_and_target_value(entry.get(), action.c_str(),
                                            g_variant_new_string(item.target.c_str()));
    g_menu_append_item(outputs_.get(), entry.get());
  }
}

void AudioMenu::on_output_chosen(GSimpleAction* action, GVariant* parameter, gpointer self) {
  auto& menu = *static_cast<AudioMenu*>(self);
  const std::string sink = g_variant_get_string(parameter, nullptr);
  // With an "activate" handler connected, GSimpleAction no longer moves the state by itself.
  g_simple_action_set_state(action, g_variant_new_string(sink.c_str()));
  menu.output_.choose(sink.empty() ? std::nullopt : std::optional<std::string>(sink));
  // Sets the state again from the devices, so the mark ends on what they report as chosen.
  menu.refresh();
}

void AudioMenu::on_test_tone(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer self) {
  static_cast<AudioMenu*>(self)->events_.emit(contract::event::request_test_tone, nullptr);
}

// The caller must keep the returned menu: its destructor takes the actions away. On the error path
// that same destructor undoes the registration.
Result<std::unique_ptr<AudioMenu>>
install_audio_menu(GtkApplication* app, const EventEmitter& events, SoundOutput& output) {
  auto menu = std::make_unique<AudioMenu>(app, events, output);
  GMenuModel* bar = gtk_application_get_menubar(app);
  if (bar == nullptr || !G_IS_MENU(bar)) {
    return Error{"the Audio menu has no menu bar to go into"};
  }
  // Help stays the last menu, as desktops place it.
  const int position = std::max(g_menu_model_get_n_items(bar) - 1, 0);
  // With three menus the position is 2, so the former last one moves to 3; an empty bar gives 0.
  g_menu_insert_submenu(G_MENU(bar), position, "Audio", menu->model());
  return menu;
}

} // namespace trevalo::gtk
