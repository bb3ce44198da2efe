/*
 * Builds the MIDI and OSC section of the Audio menu and keeps its list of sources current. One
 * RemoteMenu, owned by the application object, is the state that the action handlers and the
 * source watcher share through plain pointers. A change of sources runs list_sources() again,
 * which replaces the actions and refills the same menu model. The menu items and the actions meet
 * by name only: an action "x" on the application is "app.x" in an item.
 */
#include "remote_menu.hpp"

#include "glib_holders.hpp"
#include "menu_label.hpp"
#include "midi_bindings_dialog.hpp"
#include "osc_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace trevalo::gtk {
namespace {

constexpr const char* audio_label = "Audio";
constexpr const char* help_label = "Help";
constexpr const char* bindings_action = "midi-bindings";
constexpr const char* osc_action = "osc-settings";
// The disabled item that says why the MIDI Input menu lists no source.
constexpr const char* no_source_action = "midi-no-source";

// Lives as long as the application does, and cannot be copied or moved because signal handlers,
// source items and the watcher hold its address.
struct RemoteMenu {
  GtkApplication* app;
  GtkWindow* parent;
  RemoteControl* remote;
  // Whether a dialog is refused now (in show mode), the refusal told.
  std::function<bool()> refused;
  // Attached to the menu bar once and then emptied and refilled in place, so the shown submenu
  // follows without being attached again.
  GObjectPtr<GMenu> sources;
  // Names of the per-source actions now on the application, kept so that the next listing can
  // remove exactly those.
  std::vector<std::string> source_actions;

  RemoteMenu(GtkApplication* application, GtkWindow* window, RemoteControl& control,
             std::function<bool()> refuse)
      : app(application), parent(window), remote(&control), refused(std::move(refuse)),
        sources(g_menu_new()) {}
  // The watcher holds this object's address and has to be taken off before it goes, so the
  // RemoteControl must still be alive here.
  ~RemoteMenu() { remote->midi().watch_sources(nullptr); }
  RemoteMenu(const RemoteMenu&) = delete;
  RemoteMenu& operator=(const RemoteMenu&) = delete;
  RemoteMenu(RemoteMenu&&) = delete;
  RemoteMenu& operator=(RemoteMenu&&) = delete;
};

// What one source's action needs when activated; each action has its own, freed together with its
// signal connection.
struct SourceItem {
  RemoteMenu* menu;
  MidiPort port;
};

// A label as the menu shows it, without its mnemonic marks.
std::string plain(const char* label) {
  std::string text = label != nullptr ? label : "";
  std::erase(text, '_');
  return text;
}

// The label of the menu's item at `index`, without its mnemonic marks.
std::string label_at(GMenuModel* menu, int index) {
  gchar* raw = nullptr;
  if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &raw) == FALSE) {
    return {};
  }
  const GCharPtr label(raw);
  return plain(label.get());
}

// The submenu of the item at `index`, when it is one the app can add to.
GObjectPtr<GMenu> submenu_at(GMenuModel* menu, int index) {
  GObjectPtr<GMenuModel> submenu(g_menu_model_get_item_link(menu, index, G_MENU_LINK_SUBMENU));
  if (!submenu || !G_IS_MENU(submenu.get())) {
    return nullptr;
  }
  // The cast adds no reference, so release() hands the one already held to the new holder; keeping
  // both would drop it twice.
  return GObjectPtr<GMenu>(G_MENU(submenu.release()));
}

// The menu bar's Audio menu, made before Help when there is none yet. Null when the menu bar is
// not one the app can add to.
GObjectPtr<GMenu> audio_menu(GtkApplication* app) {
  GMenuModel* bar = gtk_application_get_menubar(app);
  if (bar == nullptr || !G_IS_MENU(bar)) {
    return nullptr;
  }
  const int count = g_menu_model_get_n_items(bar);
  // Where a new Audio menu goes: the end unless Help is found. With File, Edit, Help the count is
  // 3 and help becomes 2, so Audio takes index 2 and Help moves to 3.
  int help = count;
  for (int i = 0; i < count; ++i) {
    const auto label = label_at(bar, i);
    if (label == audio_label) {
      // An Audio item whose submenu cannot be added to is passed over, and the search goes on.
      if (auto audio = submenu_at(bar, i)) {
        return audio;
      }
    }
    if (label == help_label) {
      help = std::min(help, i);
    }
  }
  GObjectPtr<GMenu> audio(g_menu_new());
  g_menu_insert_submenu(G_MENU(bar), help, audio_label, G_MENU_MODEL(audio.get()));
  return audio;
}

void on_source_toggled(GSimpleAction* action, GVariant* /*parameter*/, gpointer data) {
  const auto& item = *static_cast<SourceItem*>(data);
  auto& midi = item.menu->remote->midi();
  const bool was = midi.connected(item.port);
  const auto done = was ? midi.disconnect(item.port) : midi.connect(item.port);
  if (const auto* error = failure_of(done)) {
    std::fprintf(stderr, "trevalo: MIDI input: %s could not be %s (%s)\n",
                 midi_source_label(item.port).c_str(), was ? "disconnected" : "connected",
                 error->text.c_str());
  }
  // The state is asked for again instead of being taken as the opposite of `was`, so after a
  // failed connect or disconnect the check mark still shows what is really connected.
  g_simple_action_set_state(action,
                            g_variant_new_boolean(midi.connected(item.port) ? TRUE : FALSE));
}

// Lists the sources as they are now; their actions are made anew, named by their sequencer
// address, which a new device may take over.
void list_sources(RemoteMenu& menu) {
  // The old actions go before the new list is made, or those of vanished sources would stay on the
  // application.
  for (const auto& name : menu.source_actions) {
    g_action_map_remove_action(G_ACTION_MAP(menu.app), name.c_str());
  }
  menu.source_actions.clear();
  g_menu_remove_all(menu.sources.get());

  auto& midi = menu.remote->midi();
  const auto sources = midi.sources();
  if (sources.empty()) {
    const std::string action = std::string("app.") + no_source_action;
    g_menu_append(menu.sources.get(),
                  midi.available() ? "No MIDI sources" : "MIDI is not available", action.c_str());
    return;
  }
  for (const auto& port : sources) {
    // Client 20, port 0 gives "midi-source-20-0", which the menu item below refers to as
    // "app.midi-source-20-0".
    const std::string name =
        "midi-source-" + std::to_string(port.client) + "-" + std::to_string(port.port);
    // A boolean state and no parameter type make GTK draw the item with a check mark. With an
    // "activate" handler connected GLib no longer flips the state by itself, so
    // on_source_toggled() has to set it.
    GObjectPtr<GSimpleAction> action(g_simple_action_new_stateful(
        name.c_str(), nullptr, g_variant_new_boolean(midi.connected(port) ? TRUE : FALSE)));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_source_toggled), new SourceItem{&menu, port},
        [](gpointer data, GClosure* /*closure*/) { delete static_cast<SourceItem*>(data); },
        GConnectFlags{});
    // The application takes its own reference, so the action outlives the holder at the end of
    // this round.
    g_action_map_add_action(G_ACTION_MAP(menu.app), G_ACTION(action.get()));
    menu.source_actions.push_back(name);
    const std::string detailed = "app." + name;
    g_menu_append(menu.sources.get(), menu_label(midi_source_label(port)).c_str(),
                  detailed.c_str());
  }
}

void on_midi_bindings(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  auto& menu = *static_cast<RemoteMenu*>(data);
  if (menu.refused()) {
    return;
  }
  ask_midi_bindings(menu.parent, *menu.remote);
}

void on_osc_settings(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  auto& menu = *static_cast<RemoteMenu*>(data);
  if (menu.refused()) {
    return;
  }
  RemoteControl* remote = menu.remote;
  // The callback keeps the RemoteControl's address and not the menu's, so answering the dialog
  // does not need the RemoteMenu.
  ask_osc_settings(menu.parent, remote->osc_settings(),
                   [remote](const OscSettings& settings) { remote->change_osc(settings); });
}

} // namespace

Result<std::monostate> install_remote_menu(GtkApplication* app, GtkWindow* parent,
                                           RemoteControl& remote, std::function<bool()> refused) {
  // Comes first so that a menu bar that cannot be extended leaves no actions, watcher or menu
  // object behind.
  auto audio = audio_menu(app);
  if (!audio) {
    return Error{"the Audio menu could not be found or made"};
  }
  auto* menu = new RemoteMenu(app, parent, remote, std::move(refused));
  // From here the application owns the object and deletes it when it is itself finalized. The raw
  // pointers given to the handlers and the watcher below rely on that.
  g_object_set_data_full(G_OBJECT(app), "trevalo-remote-menu", menu,
                         [](gpointer data) { delete static_cast<RemoteMenu*>(data); });

  GObjectPtr<GSimpleAction> none(g_simple_action_new(no_source_action, nullptr));
  // A disabled action greys out the item naming it, so the line shown in place of sources can be
  // read but not chosen.
  g_simple_action_set_enabled(none.get(), FALSE);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(none.get()));
  GObjectPtr<GSimpleAction> bindings(g_simple_action_new(bindings_action, nullptr));
  g_signal_connect(bindings.get(), "activate", G_CALLBACK(on_midi_bindings), menu);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(bindings.get()));
  GObjectPtr<GSimpleAction> osc(g_simple_action_new(osc_action, nullptr));
  g_signal_connect(osc.get(), "activate", G_CALLBACK(on_osc_settings), menu);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(osc.get()));

  // Filled once by hand, since the watcher set next is there for later changes.
  list_sources(*menu);
  remote.midi().watch_sources([menu] { list_sources(*menu); });

  GObjectPtr<GMenu> section(g_menu_new());
  g_menu_append_submenu(section.get(), "MIDI Input", G_MENU_MODEL(menu->sources.get()));
  const std::string bindings_detailed = std::string("app.") + bindings_action;
  g_menu_append(section.get(), "MIDI Bindings...", bindings_detailed.c_str());
  const std::string osc_detailed = std::string("app.") + osc_action;
  g_menu_append(section.get(), "OSC...", osc_detailed.c_str());
  // A section of its own, without a heading, leaves the items already in an existing Audio menu as
  // they are.
  g_menu_append_section(audio.get(), nullptr, G_MENU_MODEL(section.get()));
  return std::monostate{};
}

} // namespace trevalo::gtk
