// Measures how a large clip's bytes reach the page in the real web view:
//   - through the bridge (`invoke("read_audio_file")`, raw bytes),
//   - as a JSON array of byte values (how a JSON-only bridge would carry them),
//   - as a plain app-scheme response body of the same size (the floor),
// with the longest stall of the host's main loop during each, and the empty invoke round trip.
// Usage: transfer_bench <clip-file>   (prints one JSON object and exits)
#include "core/commands.hpp"
#include "core/file_io.hpp"
#include "core/origin.hpp"
#include "gtk/bridge.hpp"
#include "gtk/file_dialogs.hpp"
#include "gtk/glib_holders.hpp"
#include "gtk/scheme_handler.hpp"
#include "gtk/task_runner.hpp"

#include <cstdio>
#include <gtk/gtk.h>
#include <string>
#include <thread>
#include <webkit2/webkit2.h>

namespace {

using namespace trevalo;

std::string clip;
gint64 last_tick = 0;
gint64 longest_gap = 0;

gboolean tick(gpointer /*data*/) {
  const gint64 now = g_get_monotonic_time();
  longest_gap = std::max(longest_gap, now - last_tick);
  last_tick = now;
  return G_SOURCE_CONTINUE;
}

void respond(WebKitURISchemeRequest* request, const char* type, std::string body) {
  auto* owned = new std::string(std::move(body));
  gtk::GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  gtk::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  gtk::GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(owned->size())));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string read_body(WebKitURISchemeRequest* request) {
  gtk::GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  std::string text;
  if (!body) {
    return text;
  }
  char buffer[4096];
  gsize got = 0;
  while (g_input_stream_read_all(body.get(), buffer, sizeof buffer, &got, nullptr, nullptr) &&
         got > 0) {
    text.append(buffer, got);
  }
  return text;
}

// Builds the answer on a worker thread and finishes the request on the main thread.
void answer_later(WebKitURISchemeRequest* request, const char* type,
                  std::function<std::string()> build) {
  g_object_ref(request);
  std::thread([request, type, build = std::move(build)] {
    struct Done {
      WebKitURISchemeRequest* request;
      const char* type;
      std::string body;
    };
    auto* done = new Done{request, type, build()};
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
          std::unique_ptr<Done> d(static_cast<Done*>(p));
          respond(d->request, d->type, std::move(d->body));
          g_object_unref(d->request);
          return G_SOURCE_REMOVE;
        },
        done);
  }).detach();
}

std::string file_bytes() {
  auto bytes = read_file_bytes(clip);
  const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
  return {data.begin(), data.end()};
}

std::string file_as_json_array() {
  auto bytes = read_file_bytes(clip);
  const auto& data = std::get<std::vector<std::uint8_t>>(bytes);
  std::string text;
  text.reserve(data.size() * 4 + 2);
  text += '[';
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += std::to_string(data[i]);
  }
  text += ']';
  return text;
}

bool bench_route(WebKitURISchemeRequest* request, const std::string& path) {
  if (path == "/bench/raw") {
    answer_later(request, "application/octet-stream", file_bytes);
  } else if (path == "/bench/json-array") {
    answer_later(request, "application/json", file_as_json_array);
  } else if (path == "/bench/mark-start") {
    last_tick = g_get_monotonic_time();
    longest_gap = 0;
    respond(request, "application/json", "null");
  } else if (path == "/bench/mark-end") {
    tick(nullptr);
    respond(request, "application/json", std::to_string(static_cast<double>(longest_gap) / 1000.0));
  } else if (path == "/bench/result") {
    std::printf("%s\n", read_body(request).c_str());
    std::fflush(stdout);
    respond(request, "application/json", "null");
    gtk_main_quit();
  } else {
    return false;
  }
  return true;
}

constexpr const char* bench_script = R"JS((async () => {
  if (location.pathname !== "/index.html") return;
  const path = __CLIP__;
  const invoke = window.trevalo.core.invoke;
  const post = async (p, body) => (await fetch(p, { method: "POST", body: body ?? "" })).json();
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const methods = {
    "invoke read_audio_file (raw bytes)": async () => (await invoke("read_audio_file", { path })).length,
    "JSON array of byte values": async () => {
      const values = await (await fetch("/bench/json-array")).json();
      return new Uint8Array(values).length;
    },
    "plain app-scheme response body": async () =>
      new Uint8Array(await (await fetch("/bench/raw")).arrayBuffer()).length,
  };
  const results = { bytes: null };
  for (const [name, run] of Object.entries(methods)) {
    const times = [];
    const stalls = [];
    for (let i = 0; i < 3; i += 1) {
      await post("/bench/mark-start");
      const start = performance.now();
      const length = await run();
      times.push(performance.now() - start);
      stalls.push(await post("/bench/mark-end"));
      results.bytes = length;
    }
    results[name] = { median_ms: +median(times).toFixed(1), runs_ms: times.map((t) => +t.toFixed(1)),
      longest_main_loop_stall_ms: +Math.max(...stalls).toFixed(1), stalls_ms: stalls.map((s) => +s.toFixed(1)) };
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
  await fetch("/bench/result", { method: "POST", body: JSON.stringify(results, null, 2) });
})().catch((error) => fetch("/bench/result", { method: "POST", body: JSON.stringify({ error: String(error) }) }));
)JS";

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: transfer_bench <clip-file> (needs a display)\n");
    return 2;
  }
  clip = argv[1];
  gtk::NativeFileDialogs dialogs;
  gtk::ThreadTaskRunner tasks;
  CommandHandler commands(dialogs, tasks, {});

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  gtk::install_bridge_script(content);
  std::string script = bench_script;
  script.replace(script.find("__CLIP__"), 8, nlohmann::json(clip).dump());
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk::SchemeRoutes routes;
  routes.commands = &commands;
  routes.trusted_view = view;
  routes.extra_route = bench_route;
  gtk::register_app_scheme(context, &routes);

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
