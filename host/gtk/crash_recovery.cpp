/*
 * Brings the board page back after its web process ends, and stops doing so when that seems
 * hopeless. One handler tells three cases apart: an end the host asked for, a first or isolated
 * end, and an end that comes soon after another or during a restore. In all of them the project
 * session is interrupted and the board offered before anything is loaded. The first two load the
 * start page; the last shows a static page with a link to try again.
 */
#include "crash_recovery.hpp"

#include "core/origin.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace trevalo::gtk {
namespace {

// Plain and self-contained: it must show even when page files are what brings the engine down.
// Its link starts the board page once more, which then brings back the kept board.
constexpr const char* stopped_page = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Trevalo</title>
<style>body{font-family:monospace;margin:3em;max-width:46em;line-height:1.5}</style></head>
<body><h1>The board page stopped working</h1>
<p>The page's web process ended again soon after a restart, or while it brought the board
back (%s), so Trevalo did not start it again on its own. The board as it was last changed is kept.</p>
<p><a href="index.html">Try again</a> to bring the board back, or save nothing and restart
Trevalo.</p></body></html>
)HTML";

// Lives as long as the view it is attached to. The board and the project are borrowed and must
// outlast the view's signals.
struct Recovery {
  BoardKeeper* board = nullptr;
  ProjectSession* project = nullptr;
  gint64 last_end = 0;
  // Why the host ends the web process itself, while it does.
  std::optional<std::string> restart_why;
};

constexpr const char* recovery_key = "trevalo-crash-recovery";

const char* describe(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
  case WEBKIT_WEB_PROCESS_CRASHED:
    return "it crashed or was killed";
  case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
    return "it used more memory than allowed";
  case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
    return "it was ended";
  }
  // Reached if WebKitGTK reports a reason this switch does not list.
  return "for an unknown reason";
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& recovery = *static_cast<Recovery*>(data);
  const std::string start(start_url);
  // The request is cleared whatever the reason, so it cannot excuse a later end. If the process
  // crashed before the requested end took effect, the crash path below runs. A requested restart
  // leaves last_end alone and so does not count as a failure.
  if (auto why = std::exchange(recovery.restart_why, std::nullopt);
      why && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    std::fprintf(stderr,
                 "trevalo: %s; restarting the page's web process: playback stopped, restoring "
                 "the board\n",
                 why->c_str());
    recovery.project->interrupt();
    recovery.board->offer();
    webkit_web_view_load_uri(view, start.c_str());
    return;
  }
  const gint64 now = g_get_monotonic_time();
  // Zero means no earlier end. Without that test, a first end shortly after the system booted
  // would look like a repeat, since the monotonic clock may still be small.
  const bool soon = recovery.last_end != 0 && now - recovery.last_end < repeated_termination_us;
  // Asked before offer(), so that the answer concerns the page that has just ended.
  const bool while_restoring = recovery.board->restoring();
  // Recorded even when the page is not restarted, so a quick failure after "Try again" leads to
  // the stopped page again.
  recovery.last_end = now;
  recovery.project->interrupt();
  recovery.board->offer();
  const char* why = describe(reason);
  if (soon || while_restoring) {
    const std::string when =
        while_restoring
            ? "while it restored the board"
            : "within " + std::to_string(repeated_termination_us / G_USEC_PER_SEC) + " s";
    std::fprintf(stderr, "trevalo: the page's web process ended again (%s) %s; not restarting it\n",
                 why, when.c_str());
    std::string html(stopped_page);
    html.replace(html.find("%s"), 2, why);
    // The base address makes the page's relative link lead to the application's own origin.
    const std::string base = std::string(app_origin) + "/";
    const std::string shown_as = base + "stopped.html";
    webkit_web_view_load_alternate_html(view, html.c_str(), shown_as.c_str(), base.c_str());
    return;
  }
  std::fprintf(stderr,
               "trevalo: the page's web process ended (%s); playback stopped, reloading the "
               "board page and restoring the board\n",
               why);
  webkit_web_view_load_uri(view, start.c_str());
}

} // namespace

void recover_from_web_process_ends(WebKitWebView* view, BoardKeeper& board,
                                   ProjectSession& project) {
  auto* recovery = new Recovery{&board, &project, 0, {}};
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery);
  g_object_set_data_full(G_OBJECT(view), recovery_key, recovery,
                         [](gpointer p) { delete static_cast<Recovery*>(p); });
}

// Does nothing on a view without recovery set up. While one request is pending a second is
// dropped, and the first reason is the one reported.
void restart_web_process(WebKitWebView* view, const std::string& why) {
  auto* recovery = static_cast<Recovery*>(g_object_get_data(G_OBJECT(view), recovery_key));
  if (recovery == nullptr || recovery->restart_why) {
    return;
  }
  // Set before the process is ended, because the termination handler tells a requested end by it.
  recovery->restart_why = why;
  webkit_web_view_terminate_web_process(view);
}

} // namespace trevalo::gtk
