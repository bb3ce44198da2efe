#include "app_menu.hpp"

#include "glib_holders.hpp"

#include <array>
#include <string>

namespace trevalo::gtk {
namespace {

// What choosing an item does.
enum class Route {
  // Tells the page: the item's event.
  page,
  // Tells the page, but only once while the item's keys are held down: GTK fires an accelerator
  // again at every repeat of a held key, and a switch must not flip back and forth.
  page_once_per_press,
  // Through the unsaved-changes guard, which tells the page (the item's event) once the board's
  // changes are dealt with.
  guarded_new,
  guarded_load,
};

struct MenuItem {
  const char* id;
  const char* label;
  contract::Event event;
  const char* accel;
  Route route;
};

// Save writes to the project's own file; Save Project As always asks where. GO, Stop All and Fade
// All have no accelerator: Space, Escape and Shift+Escape are the page's own keys for them (and
// Escape also closes the page's dialogs), so the labels name the keys instead (an accelerator,
// even one only shown, would take the key from the page).
constexpr std::array<MenuItem, 10> items = {{
    {"new_project", "New Project", contract::event::request_new, "<Primary>n", Route::guarded_new},
    {"save", "Save", contract::event::request_save_current, "<Primary>s", Route::page},
    {"save_project", "Save Project As (.trv)...", contract::event::request_save,
     "<Primary><Shift>s", Route::page_once_per_press},
    {"load_project", "Load Project (.trv)", contract::event::request_load, "<Primary>o",
     Route::guarded_load},
    {"locate_clips", "Locate Missing Clips...", contract::event::request_locate_clips, nullptr,
     Route::page},
    {"go", "GO", contract::event::request_go, nullptr, Route::page},
    {"stop_all", "Stop All (Escape)", contract::event::request_stop_all, nullptr, Route::page},
    {"fade_all", "Fade All (Shift+Escape)", contract::event::request_fade_all, nullptr,
     Route::page},
    {"show_mode", "Show Mode", contract::event::toggle_show_mode, "<Primary><Shift>l",
     Route::page_once_per_press},
    {"about", "About Trevalo", contract::event::open_about, nullptr, Route::page},
}};

// The File menu's project items, then the Show, View and Help menus' items, as ranges of `items`.
constexpr std::size_t file_items_end = 5;
constexpr std::size_t show_items_end = 8;
constexpr std::size_t view_items_end = 9;

// The key last pressed in the window, that press's time, and whether it repeats the key: with
// the detectable auto-repeat GDK asks for, a held key sends presses without releases between.
struct HeldKey {
  guint16 keycode = 0;
  guint32 time = 0;
  bool held = false;
  bool repeated = false;
  // Whether a key was let go since an item was last chosen by a key press: until one is, every
  // further press that chooses such an item is that key held down, whatever order a busy display
  // delivers its repeats in.
  bool released_since_choice = true;
};

gboolean on_key_press(GtkWidget* /*window*/, GdkEventKey* event, gpointer data) {
  auto& key = *static_cast<HeldKey*>(data);
  key.repeated = key.held && key.keycode == event->hardware_keycode;
  key.keycode = event->hardware_keycode;
  key.time = event->time;
  key.held = true;
  return FALSE;
}

gboolean on_key_release(GtkWidget* /*window*/, GdkEventKey* event, gpointer data) {
  auto& key = *static_cast<HeldKey*>(data);
  if (key.held && key.keycode == event->hardware_keycode) {
    key = {};
  }
  key.released_since_choice = true;
  return FALSE;
}

// A key released in another window never reports its release here.
gboolean on_focus_out(GtkWidget* /*window*/, GdkEventFocus* /*event*/, gpointer data) {
  *static_cast<HeldKey*>(data) = {};
  return FALSE;
}

// Whether the item is being chosen by a repeat of a held key, not by a press, a click or the
// keys of an open menu (which the window does not see).
bool chosen_by_repeat(HeldKey& key) {
  GdkEvent* current = gtk_get_current_event();
  const bool by_key = current != nullptr && current->type == GDK_KEY_PRESS;
  const bool repeat = by_key && ((key.repeated && current->key.hardware_keycode == key.keycode &&
                                  current->key.time == key.time) ||
                                 !key.released_since_choice);
  if (by_key && !repeat) {
    key.released_since_choice = false;
  }
  if (current != nullptr) {
    gdk_event_free(current);
  }
  return repeat;
}

struct MenuContext {
  const EventEmitter* events;
  UnsavedChangesGuard* guard;
  HeldKey* key;
  const MenuItem* item;
};

void on_item_activated(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  const auto& context = *static_cast<MenuContext*>(data);
  switch (context.item->route) {
  case Route::page_once_per_press:
    if (chosen_by_repeat(*context.key)) {
      return;
    }
    context.events->emit(context.item->event, nullptr);
    return;
  case Route::page:
    context.events->emit(context.item->event, nullptr);
    return;
  // A new or loaded project replaces the board, so unsaved changes are asked about first.
  case Route::guarded_new:
    context.guard->start_new();
    return;
  case Route::guarded_load:
    context.guard->load();
    return;
  }
}

void on_quit(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  static_cast<UnsavedChangesGuard*>(data)->close();
}

void set_accel(GtkApplication* app, const char* id, const char* accel) {
  const std::string action = std::string("app.") + id;
  const std::array<const char*, 2> accels = {accel, nullptr};
  gtk_application_set_accels_for_action(app, action.c_str(), accels.data());
}

// A menu of the items from `begin` to `end`.
GObjectPtr<GMenu> menu_of(std::size_t begin, std::size_t end) {
  GObjectPtr<GMenu> menu(g_menu_new());
  for (std::size_t index = begin; index < end; ++index) {
    const std::string action = std::string("app.") + items.at(index).id;
    g_menu_append(menu.get(), items.at(index).label, action.c_str());
  }
  return menu;
}

} // namespace

Result<std::monostate> install_app_menu(GtkApplication* app, GtkWindow* window,
                                        const EventEmitter& events, UnsavedChangesGuard& guard) {
  auto* key = new HeldKey{};
  g_object_set_data_full(G_OBJECT(window), "trevalo-held-key", key,
                         [](gpointer data) { delete static_cast<HeldKey*>(data); });
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), key);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), key);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), key);

  for (const auto& item : items) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(item.id, nullptr));
    if (!action) {
      return Error{std::string("could not create the menu action ") + item.id};
    }
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_item_activated),
        new MenuContext{&events, &guard, key, &item},
        [](gpointer data, GClosure* /*closure*/) { delete static_cast<MenuContext*>(data); },
        GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    if (item.accel != nullptr) {
      set_accel(app, item.id, item.accel);
    }
  }
  GObjectPtr<GSimpleAction> quit(g_simple_action_new("quit", nullptr));
  g_signal_connect(quit.get(), "activate", G_CALLBACK(on_quit), &guard);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit.get()));
  set_accel(app, "quit", "<Primary>q");

  // Sections draw the separator between the project items and Quit.
  auto projects = menu_of(0, file_items_end);
  GObjectPtr<GMenu> quitting(g_menu_new());
  g_menu_append(quitting.get(), "_Quit", "app.quit");
  GObjectPtr<GMenu> file(g_menu_new());
  g_menu_append_section(file.get(), nullptr, G_MENU_MODEL(projects.get()));
  g_menu_append_section(file.get(), nullptr, G_MENU_MODEL(quitting.get()));

  auto show = menu_of(file_items_end, show_items_end);
  auto view = menu_of(show_items_end, view_items_end);
  auto help = menu_of(view_items_end, items.size());

  GObjectPtr<GMenu> bar(g_menu_new());
  g_menu_append_submenu(bar.get(), "File", G_MENU_MODEL(file.get()));
  g_menu_append_submenu(bar.get(), "Show", G_MENU_MODEL(show.get()));
  g_menu_append_submenu(bar.get(), "View", G_MENU_MODEL(view.get()));
  g_menu_append_submenu(bar.get(), "Help", G_MENU_MODEL(help.get()));
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  if (gtk_application_get_menubar(app) != G_MENU_MODEL(bar.get())) {
    return Error{"the menu bar could not be installed"};
  }
  return std::monostate{};
}

} // namespace trevalo::gtk
