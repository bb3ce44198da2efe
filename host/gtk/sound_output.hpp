#pragma once

#include "core/output_device.hpp"
#include "core/page_notices.hpp"
#include "core/preferences.hpp"
#include "pulse_holders.hpp"

#include <functional>
#include <glib.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trevalo::gtk {

// The app's side of the sound server (PulseAudio, or PipeWire's server for its clients): keeps
// `devices` up to date with the server's output devices, and moves the app's streams, which the
// web engine opens in its web processes, to the chosen device. They move when the user chooses,
// when a stream of the app appears, when the chosen device comes back and when the server does;
// a device that goes is the server's to handle (it moves the streams to its default). Runs on the
// main loop and never blocks it: a server that is not there is looked for again every 250 ms.
class SoundOutput {
public:
  struct Listener {
    // The devices to list in the menu, or the choice, changed.
    std::function<void()> devices_changed;
    // The device playing or its state changed; `notice` says what the user should hear of.
    std::function<void(const OutputReport& report, const std::optional<std::string>& notice)>
        report_changed;
    // A server was found after there was none (it restarted, or came after the app started). The
    // web engine's audio does not reopen at a new server by itself.
    std::function<void()> server_back;
  };

  // Reads the choice from `preferences` into `devices` and connects.
  SoundOutput(OutputDevices& devices, Preferences& preferences, PageNotices& notices,
              Listener listener);
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;
  SoundOutput(SoundOutput&&) = delete;
  SoundOutput& operator=(SoundOutput&&) = delete;
  ~SoundOutput();

  // The user's choice: a sink's name, or nothing for the system default. Kept in the
  // preferences, and applied at once.
  void choose(std::optional<std::string> sink);

  [[nodiscard]] const OutputDevices& devices() const { return devices_; }

private:
  static void on_state(pa_context* context, void* self);
  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                       void* self);
  static void on_server_info(pa_context* context, const pa_server_info* info, void* self);
  static void on_sink_info(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void on_inputs(pa_context* context, const pa_sink_input_info* info, int eol, void* self);
  static void on_new_input(pa_context* context, const pa_sink_input_info* info, int eol,
                           void* self);
  static void on_moved(pa_context* context, int success, void* self);
  static gboolean on_retry(gpointer self);

  void connect();
  void schedule_retry();
  void ready();
  void lost();
  // Both answers of a new connection are in: the server counts as found.
  void maybe_found();
  void query_server();
  void query_sinks();
  // Moves every stream of the app that plays elsewhere than where it belongs.
  void move_all();
  void move(const std::vector<SinkInput>& inputs);
  void announce();
  void report_failure(const std::string& text);

  OutputDevices& devices_;
  Preferences& preferences_;
  PageNotices& notices_;
  Listener listener_;
  // Declared before the context, which must go first.
  PaGlibMainloopPtr loop_;
  PaContextPtr context_;
  guint retry_ = 0;
  // No server answered since the last one was found (or since the start).
  bool lost_ = false;

  // A connection's first answers.
  std::optional<std::string> default_sink_;
  std::optional<std::vector<Sink>> sinks_;
  // A listing under way, and the indexes of the devices as last listed.
  std::vector<Sink> listing_;
  std::map<std::string, std::uint32_t, std::less<>> listing_indexes_;
  std::map<std::string, std::uint32_t, std::less<>> sink_indexes_;
  std::vector<SinkInput> inputs_;

  std::optional<OutputReport> last_report_;
  std::vector<OutputMenuItem> last_items_;
  std::string last_failure_;
};

} // namespace trevalo::gtk
