#include "application.hpp"

#include "app_menu.hpp"
#include "audio_menu.hpp"
#include "audio_priority_watch.hpp"
#include "automation.hpp"
#include "bridge.hpp"
#include "clip_channel.hpp"
#include "clip_filters.hpp"
#include "core/commands.hpp"
#include "core/navigation.hpp"
#include "core/origin.hpp"
#include "core/page_notices.hpp"
#include "core/preferences.hpp"
#include "core/startup_file.hpp"
#include "crash_recovery.hpp"
#include "fatal.hpp"
#include "file_dialogs.hpp"
#include "file_drags.hpp"
#include "glib_holders.hpp"
#include "link_opener.hpp"
#include "remote_control.hpp"
#include "remote_menu.hpp"
#include "rendering.hpp"
#include "scheme_handler.hpp"
#include "script_dialogs.hpp"
#include "sound_output.hpp"
#include "task_runner.hpp"
#include "tooltips.hpp"
#include "unsaved_changes.hpp"
#include "webext/clip_messages.hpp"
#include "window_keeper.hpp"

#include <array>
#include <cstdio>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <utility>
#include <webkit2/webkit2.h>

namespace trevalo::gtk {
namespace {

// One id for the GTK program name (the X window class), the window icon and the GApplication: the
// installed desktop entry and icons carry the same name, so the desktop groups the window under
// its entry and shows its icon.
constexpr const char* application_id = TREVALO_APP_ID;
constexpr const char* application_name = "Trevalo";
constexpr int page_width = 1200;
constexpr int page_height = 800;

struct Host {
  std::vector<std::string> arguments;
  bool automation = false;
  NativeFileDialogs dialogs;
  ThreadTaskRunner tasks;
  // Declared before the preferences and everything that reports through them.
  PageNotices notices;
  // Declared before the commands, which keep a reference to it: it outlives them.
  std::optional<Preferences> preferences;
  std::unique_ptr<CommandHandler> commands;
  std::unique_ptr<EventEmitter> events;
  std::unique_ptr<UnsavedChangesGuard> guard;
  std::unique_ptr<RemoteControl> remote;
  SchemeRoutes routes;
  std::string clip_reader_folder;
  GtkWidget* window = nullptr;
  std::unique_ptr<WindowKeeper> window_keeper;
  std::unique_ptr<AudioPriorityWatch> audio_priority;
  std::unique_ptr<SoundOutput> sound_output;
  // What the next page to load is told of why it started: the sound server came back.
  std::optional<std::string> notice_after_restart;
  std::unique_ptr<AudioMenu> audio_menu;
};

NavigationCause cause_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
  case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    return NavigationCause::link_clicked;
  case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    return NavigationCause::form_submitted;
  case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
    return NavigationCause::back_forward;
  case WEBKIT_NAVIGATION_TYPE_RELOAD:
    return NavigationCause::reload;
  case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
    return NavigationCause::form_resubmitted;
  case WEBKIT_NAVIGATION_TYPE_OTHER:
    return NavigationCause::other;
  }
  return NavigationCause::other;
}

MenuTarget menu_target_of(WebKitHitTestResult* hit) {
  const guint context = webkit_hit_test_result_get_context(hit);
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) != 0U) {
    return MenuTarget::editable_text;
  }
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) != 0U) {
    return MenuTarget::link;
  }
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE) != 0U) {
    return MenuTarget::image;
  }
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA) != 0U) {
    return MenuTarget::media;
  }
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) != 0U) {
    return MenuTarget::selection;
  }
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SCROLLBAR) != 0U) {
    return MenuTarget::scrollbar;
  }
  return MenuTarget::page;
}

// Returning TRUE keeps the engine's menu closed.
gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* /*menu*/, GdkEvent* /*event*/,
                         WebKitHitTestResult* hit, gpointer /*data*/) {
  return opens_context_menu(menu_target_of(hit)) ? FALSE : TRUE;
}

// The decision is the core's (decide_navigation); this reads the engine's request for it.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri != nullptr ? uri : "";
  const auto target = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
                          ? NavigationTarget::this_view
                          : NavigationTarget::new_window;
  const auto gesture =
      webkit_navigation_action_is_user_gesture(action) != FALSE ? Gesture::user : Gesture::script;
  switch (decide_navigation(cause_of(action), target, gesture, url)) {
  case NavigationVerdict::load:
    webkit_policy_decision_use(decision);
    break;
  case NavigationVerdict::open_outside:
    open_external_link(url);
    webkit_policy_decision_ignore(decision);
    break;
  case NavigationVerdict::stay:
    webkit_policy_decision_ignore(decision);
    break;
  }
  return TRUE;
}

// The size request gives the page of a first window its 1200 x 800 viewport (less on a small
// screen); dropping it once the window has that size lets the user shrink the window again.
gboolean release_size_request(gpointer view) {
  gtk_widget_set_size_request(GTK_WIDGET(view), -1, -1);
  return G_SOURCE_REMOVE;
}

// A session of WebKitWebDriver ends by closing the view; the window and with it the application
// go too, or the driver would wait for a browser that never quits.
void on_view_close(WebKitWebView* /*view*/, gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
}

// The sound server's news reaches the page and the menu only while the window stands.
void on_window_destroy(GtkWidget* /*window*/, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  host.audio_menu.reset();
  host.sound_output.reset();
}

void start_sound_output(GtkApplication* app, Host& host) {
  host.sound_output = std::make_unique<SoundOutput>(
      host.commands->output(), *host.preferences, host.notices,
      SoundOutput::Listener{
          [&host] {
            if (host.audio_menu) {
              host.audio_menu->refresh();
            }
          },
          [&host](const OutputReport& report, const std::optional<std::string>& notice) {
            host.events->emit(contract::event::output_device, output_payload(report, notice));
          },
          // The web engine keeps its audio at the server that went, so the page starts again in
          // a new web process, which opens its audio where the server is now.
          [&host] {
            host.notice_after_restart = sound_server_back_restarted_text(
                host.commands->output().report().description, host.commands->playing());
            std::fprintf(stderr, "trevalo: %s\n", host.notice_after_restart->c_str());
            restart_web_process(host.routes.trusted_view, "the sound server is back");
          }});
  auto menu = install_audio_menu(app, *host.events, *host.sound_output);
  if (const auto* error = failure_of(menu)) {
    fatal("Failed to setup app: " + error->text);
  }
  host.audio_menu = std::move(std::get<std::unique_ptr<AudioMenu>>(menu));
  g_signal_connect(host.window, "destroy", G_CALLBACK(on_window_destroy), &host);
}

// WebKit keeps a page's audio context suspended until a user gesture, so the first cue would pay
// for starting the audio pipeline. Script run by the host counts as a gesture: telling the page
// once it has loaded lets it start audio before the first key press.
void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) {
    auto& host = *static_cast<Host*>(data);
    host.events->emit(contract::event::host_ready, nullptr);
    host.notices.page_loaded([&host](const std::string& text) {
      host.events->emit(contract::event::host_notice, {{"text", text}});
    });
    if (auto notice = std::exchange(host.notice_after_restart, {})) {
      host.events->emit(contract::event::output_device,
                        output_payload(host.commands->output().report(), notice));
    }
    if (host.remote) {
      host.remote->page_loaded();
    }
  }
}

WebKitWebView* create_web_view(Host& host) {
  auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  load_clip_reader(context.get(), host.clip_reader_folder);
  auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  install_bridge_script(content.get());
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                   content.get(), "is-controlled-by-automation", host.automation, nullptr));
  host.routes.trusted_view = view;
  register_app_scheme(context.get(), &host.routes);
  serve_clip_reader(view, *host.commands);
  if (host.automation) {
    allow_automation(context.get(), view);
  }
  // The view holds the context only weakly; it lives as long as the view.
  g_object_set_data_full(G_OBJECT(view), "trevalo-context", context.release(), g_object_unref);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  hold_tooltips_after_clicks(GTK_WIDGET(view));
  return view;
}

void on_activate(GtkApplication* app, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (host.window != nullptr) {
    gtk_window_present(GTK_WINDOW(host.window));
    return;
  }
  host.window = gtk_application_window_new(app);
  if (host.window == nullptr) {
    fatal("Failed to setup app: the main window could not be created");
  }
  WebKitWebView* view = create_web_view(host);
  choose_view_rendering(host.window, view);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(view));

  g_signal_connect(view, "close", G_CALLBACK(on_view_close), host.window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &host);
  // TREVALO_REALTIME_AUDIO=off leaves the audio at normal priority, to compare.
  if (const char* realtime = g_getenv("TREVALO_REALTIME_AUDIO");
      realtime != nullptr && g_ascii_strcasecmp(realtime, "off") == 0) {
    std::fprintf(stderr, "trevalo: audio at normal priority: TREVALO_REALTIME_AUDIO=off asks\n");
  } else {
    host.audio_priority = std::make_unique<AudioPriorityWatch>();
  }
  // Before the recovery: a question of the page that died goes before its page starts again.
  show_script_dialogs(view, GTK_WINDOW(host.window));
  recover_from_web_process_ends(view, host.commands->board(), host.commands->project());
  host.dialogs.set_parent(GTK_WINDOW(host.window));

  host.events = std::make_unique<EventEmitter>(view);
  host.guard = std::make_unique<UnsavedChangesGuard>(app, GTK_WINDOW(host.window),
                                                     host.commands->project(), *host.events);
  host.guard->watch_page(view);
  forward_file_drags(GTK_WIDGET(view), *host.events, [guard = host.guard.get()](std::string path) {
    guard->open_dropped(std::move(path));
  });

  // The window exists; the menu goes in before the user can reach it.
  const auto menu = install_app_menu(app, GTK_WINDOW(host.window), *host.events, *host.guard);
  if (const auto* error = failure_of(menu)) {
    fatal("Failed to setup app: " + error->text);
  }
  start_sound_output(app, host);
  // MIDI and OSC come in from the start; the page hears of them once it has loaded.
  host.remote = std::make_unique<RemoteControl>(*host.events, *host.preferences, host.notices);
  const auto remote_menu =
      install_remote_menu(app, GTK_WINDOW(host.window), *host.remote, [guard = host.guard.get()] {
        return guard->refused_in_show_mode("dialog");
      });
  if (const auto* error = failure_of(remote_menu)) {
    fatal("Failed to setup app: " + error->text);
  }

  // Once the menu is in: a first window is measured with it.
  host.window_keeper =
      std::make_unique<WindowKeeper>(GTK_WINDOW(host.window), *host.preferences, host.notices);
  host.window_keeper->place(GTK_WIDGET(view), {page_width, page_height});

  const std::string start(start_url);
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(host.window);
  // The idle holds its own reference: a window closed before it runs must not leave it a freed
  // view.
  g_idle_add_full(G_PRIORITY_LOW, release_size_request, GRef<WebKitWebView>::ref(view).release(),
                  g_object_unref);
}

} // namespace

int run(int argc, char** argv) {
  Host host;
  host.arguments = process_arguments(argc, argv);
  for (const auto& argument : host.arguments) {
    host.automation = host.automation || argument == "--automation";
  }

  g_set_prgname(application_id);
  g_set_application_name(application_name);
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "trevalo: error while running application: cannot open display %s\n",
                 display != nullptr ? display : "(DISPLAY is not set)");
    return fatal_exit_status;
  }
  if (GBytesPtr start_page(lookup_page_file("/index.html")); !start_page) {
    std::fprintf(stderr, "trevalo: error while running application: page files are missing\n");
    return fatal_exit_status;
  }

  // Clips reach the page only through the reader; without it no clip could ever load.
  auto folder = find_clip_reader_folder();
  if (const auto* error = failure_of(folder)) {
    std::fprintf(stderr, "trevalo: error while running application: %s\n", error->text.c_str());
    return fatal_exit_status;
  }
  host.clip_reader_folder = std::get<std::string>(folder);

  // Read once: app-wide settings such as where the window was left and the page's master level.
  const std::string preferences_path =
      std::string(g_get_user_config_dir()) + "/trevalo/preferences.json";
  // Reports come from the writer's thread too; the notices live on the main loop.
  host.preferences.emplace(Preferences::load(preferences_path, [&host](const std::string& text) {
    post_to_main_loop([&host, text] { host.notices.say("preferences: " + text); });
  }));
  // Saved on a thread of their own: the main loop carries every key press to the page.
  host.preferences->write_in_background(post_to_main_loop);
  host.commands = std::make_unique<CommandHandler>(host.dialogs, host.tasks, *host.preferences,
                                                   host.arguments, system_clip_filters);
  host.routes.commands = host.commands.get();
  host.commands->board().on_restored = [] {
    std::fprintf(stderr, "trevalo: the board is back in the new page\n");
  };

  // Found in the icon theme once installed; from the build tree the window simply has none.
  gtk_window_set_default_icon_name(application_id);

  // Non-unique: every launch opens its own window and honours its own project argument. The
  // process arguments stay with the host (GApplication would refuse file arguments).
  GObjectPtr<GtkApplication> app(gtk_application_new(application_id, G_APPLICATION_NON_UNIQUE));
  if (!app) {
    std::fprintf(stderr, "trevalo: error while running application: cannot create it\n");
    return fatal_exit_status;
  }
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &host);
  std::array<char*, 2> program = {argc > 0 ? argv[0] : nullptr, nullptr};
  const int status = g_application_run(G_APPLICATION(app.get()), argc > 0 ? 1 : 0, program.data());
  // Quitting from the menu leaves the window standing: its place is written here.
  if (host.window_keeper) {
    host.window_keeper->save();
  }
  host.preferences->finish_writing();
  return status == 0 ? 0 : fatal_exit_status;
}

} // namespace trevalo::gtk
