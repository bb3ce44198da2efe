#include "app_menu.hpp"

#include "glib_holders.hpp"

#include <array>

namespace trevalo::gtk {
namespace {

struct MenuItem {
  const char* id;
  const char* label;
  const char* event;
};

constexpr std::array<MenuItem, 3> event_items = {{
    {"save_project", "Save Project (.trv)", "request-save"},
    {"load_project", "Load Project (.trv)", "request-load"},
    {"about", "About Trevalo Pro", "open-about"},
}};

struct MenuContext {
  const EventEmitter* events;
  const MenuItem* item;
};

void on_item_activated(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  const auto& context = *static_cast<MenuContext*>(data);
  context.events->emit(context.item->event, nullptr);
}

void on_quit(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data) {
  g_application_quit(G_APPLICATION(data));
}

GMenuItem* item_for(const MenuItem& item) {
  const std::string action = std::string("app.") + item.id;
  return g_menu_item_new(item.label, action.c_str());
}

} // namespace

std::string install_app_menu(GtkApplication* app, const EventEmitter& events) {
  for (const auto& item : event_items) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(item.id, nullptr));
    if (!action) {
      return std::string("could not create the menu action ") + item.id;
    }
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_item_activated), new MenuContext{&events, &item},
        [](gpointer data, GClosure* /*closure*/) { delete static_cast<MenuContext*>(data); },
        GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
  }
  GObjectPtr<GSimpleAction> quit(g_simple_action_new("quit", nullptr));
  g_signal_connect(quit.get(), "activate", G_CALLBACK(on_quit), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit.get()));
  const std::array<const char*, 2> quit_accels = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", quit_accels.data());

  // Sections draw the separator between the project items and Quit.
  GObjectPtr<GMenu> projects(g_menu_new());
  for (const auto& item : {event_items[0], event_items[1]}) {
    GObjectPtr<GMenuItem> entry(item_for(item));
    g_menu_append_item(projects.get(), entry.get());
  }
  GObjectPtr<GMenu> quitting(g_menu_new());
  g_menu_append(quitting.get(), "_Quit", "app.quit");
  GObjectPtr<GMenu> file(g_menu_new());
  g_menu_append_section(file.get(), nullptr, G_MENU_MODEL(projects.get()));
  g_menu_append_section(file.get(), nullptr, G_MENU_MODEL(quitting.get()));

  GObjectPtr<GMenu> help(g_menu_new());
  GObjectPtr<GMenuItem> about(item_for(event_items[2]));
  g_menu_append_item(help.get(), about.get());

  GObjectPtr<GMenu> bar(g_menu_new());
  g_menu_append_submenu(bar.get(), "File", G_MENU_MODEL(file.get()));
  g_menu_append_submenu(bar.get(), "Help", G_MENU_MODEL(help.get()));
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  if (gtk_application_get_menubar(app) != G_MENU_MODEL(bar.get())) {
    return "the menu bar could not be installed";
  }
  return {};
}

} // namespace trevalo::gtk
