// How late a key press is handled on the main loop while the preferences are saved to a slow
// disk (each sync takes 200 ms). Another thread hands the loop a "key" every 5 ms, as the input
// does; each one's wait to run is measured. Three runs of 3 s:
//   - quiet: no saves;
//   - writer thread: the master level changes every 100 ms and is saved with save_soon, as the
//     app does;
//   - on the loop: the same saves written by save() on the loop itself, for comparison.
// Prints the median, 99th percentile and longest wait of each run, in ms.
#include "core/file_save.hpp"
#include "core/preferences.hpp"
#include "gtk/task_runner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace trevalo;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Saving { none, writer_thread, on_the_loop };

struct Run {
  GMainLoop* loop;
  Preferences* preferences;
  Saving saving;
  std::vector<double> waits_ms;
  int level = 0;
};

DiskWriter slow_disk() {
  auto disk = system_disk_writer();
  disk.sync = [sync = disk.sync](int fd) {
    std::this_thread::sleep_for(200ms);
    return sync(fd);
  };
  return disk;
}

std::vector<double> measure(const std::string& folder, Saving saving) {
  auto preferences = Preferences::load(folder + "/preferences.json", [](const std::string& text) {
    std::fprintf(stderr, "preferences: %s\n", text.c_str());
  });
  preferences.write_through(slow_disk());
  if (saving == Saving::writer_thread) {
    preferences.write_in_background(gtk::post_to_main_loop);
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Run run{loop, &preferences, saving, {}};
  const guint changes = g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto& run = *static_cast<Run*>(data);
        if (run.saving == Saving::none) {
          return G_SOURCE_CONTINUE;
        }
        run.preferences->set("masterLevel", -(run.level++ % 40));
        if (run.saving == Saving::writer_thread) {
          run.preferences->save_soon();
        } else {
          (void)run.preferences->save();
        }
        return G_SOURCE_CONTINUE;
      },
      &run);
  std::atomic<bool> stop = false;
  std::thread keys([&] {
    while (!stop) {
      const auto sent = Clock::now();
      gtk::post_to_main_loop([&run, sent] {
        run.waits_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      });
      std::this_thread::sleep_for(5ms);
    }
  });
  g_timeout_add_seconds(
      3,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_source_remove(changes);
  stop = true;
  keys.join();
  preferences.finish_writing();
  // Keys posted after the loop ended run here, and are not counted.
  const auto counted = run.waits_ms;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(loop);
  return counted;
}

void print(const char* name, std::vector<double> waits) {
  std::sort(waits.begin(), waits.end());
  const auto at = [&](double share) {
    return waits[std::min(waits.size() - 1, static_cast<std::size_t>(share * waits.size()))];
  };
  std::printf("%-14s keys %4zu  median %7.3f ms  p99 %7.3f ms  longest %7.3f ms\n", name,
              waits.size(), at(0.5), at(0.99), waits.back());
}

} // namespace

int main() {
  std::string folder = "/tmp/trevalo-preferences-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("key press to its handling on the main loop, preferences saved with a 200 ms sync\n");
  print("quiet", measure(folder, Saving::none));
  print("writer thread", measure(folder, Saving::writer_thread));
  print("on the loop", measure(folder, Saving::on_the_loop));
  std::filesystem::remove_all(folder);
  return 0;
}
