// Loading a five-minute clip (WAV and MP3) into the real board page in the real web view, through
// what the app runs:
//   - loadFile: a slot's load through the clip reader and the page's WAV reader or the native
//     decoder, to the stored buffer (the duration probe included);
//   - bytes to the page through the clip reader (`invoke("read_audio_file")`, the open clip read
//     whole);
//   - the floor: the clip reader alone, handed an already open descriptor by the host at once;
// each with the longest stall of the host's main loop, and the empty invoke round trip.
// Usage: transfer_bench <wav> <mp3>   (prints one JSON object and exits)
#include "core/commands.hpp"
#include "core/origin.hpp"
#include "core/preferences.hpp"
#include "gtk/bridge.hpp"
#include "gtk/clip_channel.hpp"
#include "gtk/clip_filters.hpp"
#include "gtk/file_dialogs.hpp"
#include "gtk/glib_holders.hpp"
#include "gtk/scheme_handler.hpp"
#include "gtk/task_runner.hpp"
#include "webext/clip_messages.hpp"

#include <cstdio>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

using namespace trevalo;

std::vector<std::string> clips;
std::vector<int> open_clips;
constexpr std::string_view floor_prefix = "bench-floor:";
gint64 last_tick = 0;
gint64 longest_gap = 0;

gboolean tick(gpointer /*data*/) {
  const gint64 now = g_get_monotonic_time();
  longest_gap = std::max(longest_gap, now - last_tick);
  last_tick = now;
  return G_SOURCE_CONTINUE;
}

// The floor: the clip reader's request for "bench-floor:N" answered at once on the main thread
// with clip N's descriptor, opened before the run. Every other request goes on to the host.
gboolean answer_floor(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer /*data*/) {
  if (std::string_view(webkit_user_message_get_name(message)) != clip_messages::invoke) {
    return FALSE;
  }
  const char* command = nullptr;
  const char* arguments = nullptr;
  g_variant_get(webkit_user_message_get_parameters(message), "(&s&s)", &command, &arguments);
  const auto args = nlohmann::json::parse(arguments, nullptr, false);
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
    return FALSE;
  }
  const auto path = args["path"].get<std::string>();
  if (path.rfind(floor_prefix, 0) != 0) {
    return FALSE;
  }
  const auto index = std::stoul(path.substr(floor_prefix.size()));
  gtk::GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
  g_unix_fd_list_append(fds.get(), open_clips.at(index), nullptr);
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(clip_messages::clip, g_variant_new_uint64(0),
                                                    fds.get()));
  return TRUE;
}

// The page's word to the bench, through a script message channel of the bench's own (the app's
// scheme and bridge stay as the app has them): "mark-start" starts a window of main-loop stalls,
// "mark-end" answers the longest stall in it in ms, anything else is the result, printed before
// the bench ends.
gboolean on_bench_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer /*data*/) {
  const gtk::GCharPtr text(jsc_value_to_string(value));
  const std::string_view message = text ? text.get() : "";
  JSCContext* context = jsc_value_get_context(value);
  double answer = 0;
  if (message == "mark-start") {
    last_tick = g_get_monotonic_time();
    longest_gap = 0;
  } else if (message == "mark-end") {
    tick(nullptr);
    answer = static_cast<double>(longest_gap) / 1000.0;
  } else {
    std::printf("%s\n", text.get());
    std::fflush(stdout);
    gtk_main_quit();
  }
  const gtk::GRef<JSCValue> number =
      gtk::GRef<JSCValue>::adopt(jsc_value_new_number(context, answer));
  webkit_script_message_reply_return_value(reply, number.get());
  return TRUE;
}

constexpr const char* bench_script = R"JS((async () => {
  if (location.pathname !== "/index.html") return;
  await window.trevaloPage.ready;
  const clips = __CLIPS__;
  const { invoke, state } = window.trevaloPage;
  const slot = state.slots[0];
  const tell = (message) => window.webkit.messageHandlers.bench.postMessage(message);
  // The clip open, read whole into an array of the page's, and closed: as the page reads a clip
  // its own WAV reader does not take.
  const readWhole = async (p) => {
    const clip = await invoke("read_audio_file", { path: p }, { piecewise: true });
    try {
      const bytes = new Uint8Array(clip.size);
      await clip.read(0, bytes);
      return bytes;
    } finally {
      clip.close();
    }
  };
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const results = {};
  const ROUNDS = 9;
  for (const [index, path] of clips.entries()) {
    // Methods compared with each other run in turns, one run of each per round, so that each
    // meets the web process's memory in the same states (fresh pages cost far more than reused).
    const groups = [{
      "loadFile to stored buffer": async () => {
        slot.buffer = null;
        await slot.loadFile(path);
        return slot.buffer.length;
      },
    }, {
      "bytes to the page: read_audio_file, the open clip read whole": async () => (await readWhole(path)).length,
      "floor: the clip reader alone": async () => (await readWhole(`bench-floor:${index}`)).length,
    }];
    const figures = {};
    for (const methods of groups) {
      const runs = Object.fromEntries(Object.keys(methods).map((name) => [name, { times: [], stalls: [] }]));
      const names = Object.keys(methods);
      for (let round = 0; round < ROUNDS; round += 1) {
        // Each round starts with the next method: a method's arrays land in memory that the one
        // before it left (fresh or reused), and every method follows every other in turn.
        for (let k = 0; k < names.length; k += 1) {
          const name = names[(round + k) % names.length];
          const run = methods[name];
          await tell("mark-start");
          const start = performance.now();
          await run();
          runs[name].times.push(performance.now() - start);
          runs[name].stalls.push(await tell("mark-end"));
        }
      }
      for (const [name, { times, stalls }] of Object.entries(runs)) {
        figures[name] = { median_ms: +median(times).toFixed(1), runs_ms: times.map((t) => +t.toFixed(1)),
          longest_main_loop_stall_ms: +Math.max(...stalls).toFixed(1) };
      }
    }
    results[path.split("/").pop()] = figures;
  }
  const trips = [];
  for (let i = 0; i < 300; i += 1) {
    const start = performance.now();
    await invoke("get_startup_file");
    trips.push(performance.now() - start);
  }
  trips.sort((a, b) => a - b);
  results["empty invoke round trip"] = { median_ms: +median(trips).toFixed(3),
    p95_ms: +trips[Math.floor(trips.length * 0.95)].toFixed(3) };
  await tell(JSON.stringify(results, null, 2));
})().catch((error) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ error: String(error) })));
)JS";

} // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: transfer_bench <wav> <mp3> (needs a display)\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    clips.emplace_back(argv[i]);
    open_clips.push_back(::open(argv[i], O_RDONLY | O_CLOEXEC));
  }
  gtk::NativeFileDialogs dialogs;
  gtk::ThreadTaskRunner tasks;
  // A file that does not exist: the bench reads none of the user's preferences and writes none.
  auto preferences = Preferences::load(std::string(g_get_tmp_dir()) + "/trevalo-bench-" +
                                           std::to_string(::getpid()) + ".json",
                                       [](const std::string& /*text*/) {});
  CommandHandler commands(dialogs, tasks, preferences, {}, gtk::system_clip_filters);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  gtk::load_clip_reader(context, TREVALO_BUILD_WEB_EXTENSIONS_DIR);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  gtk::install_bridge_script(content);
  std::string script = bench_script;
  script.replace(script.find("__CLIPS__"), 9, nlohmann::json(clips).dump());
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(on_bench_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk::SchemeRoutes routes;
  routes.commands = &commands;
  routes.trusted_view = view;
  gtk::register_app_scheme(context, &routes);
  g_signal_connect(view, "user-message-received", G_CALLBACK(answer_floor), nullptr);
  gtk::serve_clip_reader(view, commands);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_size_request(GTK_WIDGET(view), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_timeout_add(1, tick, nullptr);
  const std::string start(start_url);
  webkit_web_view_load_uri(view, start.c_str());
  gtk_main();
  return 0;
}
