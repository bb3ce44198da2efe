#include "app_menu.hpp"

#include "glib_holders.hpp"

#include <array>
#include <string_view>

namespace trevalo::gtk {
namespace {

struct MenuItem {
  const char* id;
  const char* label;
  const char* event;
  const char* accel;
};

// Save writes to the project's own file; Save Project As always asks where.
constexpr std::array<MenuItem, 5> event_items = {{
    {"save", "Save", "request-save-current", "<Primary>s"},
    {"save_project", "Save Project As (.trv)...", "request-save", "<Primary><Shift>s"},
    {"load_project", "Load Project (.trv)", "request-load", "<Primary>o"},
    {"locate_clips", "Locate Missing Clips...", "request-locate-clips", nullptr},
    {"about", "About Trevalo", "open-about", nullptr},
}};
constexpr const char* load_item = "load_project";

struct MenuContext {
  const EventEmitter* events;
  UnsavedChangesGuard* guard;
  const MenuItem* item;
};

void on_item_activated(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  const auto& context = *static_cast<MenuContext*>(data);
  // A load replaces the board, so unsaved changes are asked about first.
  if (std::string_view(context.item->id) == load_item) {
    context.guard->load();
    return;
  }
  context.events->emit(context.item->event, nullptr);
}

void on_quit(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  static_cast<UnsavedChangesGuard*>(data)->close();
}

GMenuItem* item_for(const MenuItem& item) {
  const std::string action = std::string("app.") + item.id;
  return g_menu_item_new(item.label, action.c_str());
}

void set_accel(GtkApplication* app, const char* id, const char* accel) {
  const std::string action = std::string("app.") + id;
  const std::array<const char*, 2> accels = {accel, nullptr};
  gtk_application_set_accels_for_action(app, action.c_str(), accels.data());
}

} // namespace

Result<std::monostate> install_app_menu(GtkApplication* app, const EventEmitter& events,
                                        UnsavedChangesGuard& guard) {
  for (const auto& item : event_items) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(item.id, nullptr));
    if (!action) {
      return Error{std::string("could not create the menu action ") + item.id};
    }
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_item_activated),
        new MenuContext{&events, &guard, &item},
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
  GObjectPtr<GMenu> projects(g_menu_new());
  for (const auto& item : {event_items[0], event_items[1], event_items[2], event_items[3]}) {
    GObjectPtr<GMenuItem> entry(item_for(item));
    g_menu_append_item(projects.get(), entry.get());
  }
  GObjectPtr<GMenu> quitting(g_menu_new());
  g_menu_append(quitting.get(), "_Quit", "app.quit");
  GObjectPtr<GMenu> file(g_menu_new());
  g_menu_append_section(file.get(), nullptr, G_MENU_MODEL(projects.get()));
  g_menu_append_section(file.get(), nullptr, G_MENU_MODEL(quitting.get()));

  GObjectPtr<GMenu> help(g_menu_new());
  GObjectPtr<GMenuItem> about(item_for(event_items[4]));
  g_menu_append_item(help.get(), about.get());

  GObjectPtr<GMenu> bar(g_menu_new());
  g_menu_append_submenu(bar.get(), "File", G_MENU_MODEL(file.get()));
  g_menu_append_submenu(bar.get(), "Help", G_MENU_MODEL(help.get()));
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  if (gtk_application_get_menubar(app) != G_MENU_MODEL(bar.get())) {
    return Error{"the menu bar could not be installed"};
  }
  return std::monostate{};
}

} // namespace trevalo::gtk
