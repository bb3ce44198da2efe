// The host's share of remote control, per message, against the 2 ms a cue from outside may take
// to reach the page:
//   - midi_to_script: a MIDI note-on mapped to its "midi" payload and written as the script the
//     event emitter sends to the page;
//   - osc_to_script: an OSC datagram (/trevalo/cue/2/go) read, mapped to its "remote" action and
//     written as that script;
//   - osc_socket_to_action: the same datagram sent over the loopback to the app's OSC listener,
//     to its action on the main loop (the kernel, GLib's wake-up and the reading included).
// The web view's share, from the emitter to the page's listener, is measured end to end by
// tests/e2e/remote.test.js.
#include "core/midi_message.hpp"
#include "core/osc_remote.hpp"
#include "gtk/bridge.hpp"
#include "gtk/glib_holders.hpp"
#include "gtk/osc_input.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>
#include <string>
#include <vector>

namespace {

using namespace trevalo;

// As gtk/event_emitter.cpp writes it.
std::string script_for(std::string_view name, const nlohmann::json& payload) {
  return std::string(gtk::bridge_dispatch_function) + "(" + nlohmann::json(name).dump() + "," +
         payload.dump() + ");";
}

const std::vector<std::uint8_t> cue_go = {'/', 't', 'r', 'e', 'v', 'a', 'l', 'o',
                                          '/', 'c', 'u', 'e', '/', '2', '/', 'g',
                                          'o', 0,   0,   0,   ',', 0,   0,   0};

void midi_to_script(benchmark::State& state) {
  const MidiEvent event{MidiEventType::note_on, 0, 60, 100};
  for ([[maybe_unused]] auto _ : state) {
    const auto payload = midi_payload(event);
    benchmark::DoNotOptimize(script_for("midi", *payload));
  }
}
BENCHMARK(midi_to_script)->Unit(benchmark::kMicrosecond);

void osc_to_script(benchmark::State& state) {
  OscRemote remote;
  const std::string sender = "127.0.0.1:9000";
  for ([[maybe_unused]] auto _ : state) {
    for (const auto& action : remote.receive(cue_go, sender, OscRemote::Clock::now()).actions) {
      benchmark::DoNotOptimize(script_for("remote", action));
    }
  }
}
BENCHMARK(osc_to_script)->Unit(benchmark::kMicrosecond);

// A UDP port of the loopback that was free a moment ago (the system's choice is in the
// listener's range).
int free_port() {
  const gtk::GObjectPtr<GSocket> probe(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, nullptr));
  const gtk::GObjectPtr<GInetAddress> host(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  const gtk::GObjectPtr<GSocketAddress> any(g_inet_socket_address_new(host.get(), 0));
  if (!probe || g_socket_bind(probe.get(), any.get(), FALSE, nullptr) == FALSE) {
    std::abort();
  }
  const gtk::GObjectPtr<GSocketAddress> bound(g_socket_get_local_address(probe.get(), nullptr));
  return g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
}

// /trevalo/stop: sent at a desk's pace, it crosses as soon as it is read (a GO repeated within
// the GO guard, or a flood, would be thinned).
const std::vector<std::uint8_t> stop_all = {'/', 't', 'r', 'e', 'v', 'a', 'l', 'o', '/', 's',
                                            't', 'o', 'p', 0,   0,   0,   ',', 0,   0,   0};

void osc_socket_to_action(benchmark::State& state) {
  std::chrono::steady_clock::time_point arrived;
  bool acted = false;
  gtk::OscInput input(
      [&](const nlohmann::json& /*action*/) {
        arrived = std::chrono::steady_clock::now();
        acted = true;
      },
      [](const std::string& text, bool /*information*/) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::abort();
      });
  const int port = free_port();
  input.apply({true, port, false, ""});
  const gtk::GObjectPtr<GSocket> sender(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, nullptr));
  const gtk::GObjectPtr<GInetAddress> host(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  const gtk::GObjectPtr<GSocketAddress> to(
      g_inet_socket_address_new(host.get(), static_cast<guint16>(port)));
  for ([[maybe_unused]] auto _ : state) {
    acted = false;
    // A desk's pace: well below the hundred actions a second that cross without waiting.
    g_usleep(20000);
    const auto sent = std::chrono::steady_clock::now();
    g_socket_send_to(sender.get(), to.get(), reinterpret_cast<const gchar*>(stop_all.data()),
                     stop_all.size(), nullptr, nullptr);
    while (!acted) {
      g_main_context_iteration(nullptr, TRUE);
    }
    state.SetIterationTime(std::chrono::duration<double>(arrived - sent).count());
  }
}
BENCHMARK(osc_socket_to_action)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
