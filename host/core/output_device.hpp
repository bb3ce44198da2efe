#pragma once

// Where the app's sound goes. The web engine plays the page's audio through the sound server in
// its own processes; the host moves those streams to the output device chosen in Audio > Output
// (a sink of the sound server, by its name), and tells the page which device plays.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevalo {

// The preference holding the chosen device: the sink's name, or null for the system default.
inline constexpr const char* output_device_preference = "outputDevice";

// The chosen device as the preference holds it: a name, or nothing (the system default) for
// null, a missing member or a value of another type.
std::optional<std::string> output_choice_from(const nlohmann::json* value);

// One output device of the sound server.
struct Sink {
  std::string name;
  std::string description;
  bool operator==(const Sink&) const = default;
};

// One stream playing at the sound server: its index, the index of the sink it plays on, and the
// process that made it as its client says (nothing when the server does not know).
struct SinkInput {
  std::uint32_t index = 0;
  std::uint32_t sink = 0;
  std::optional<long> process;
};

// The process id a stream's client property ("application.process.id") holds, when it is one.
std::optional<long> process_id_from(std::string_view text);

// The indexes of the app's streams (those made by one of `web_processes`, the app's own web
// engine processes) that play elsewhere than on the sink `target`: the streams to move there.
std::vector<std::uint32_t> streams_to_move(const std::vector<SinkInput>& inputs,
                                           const std::vector<long>& web_processes,
                                           std::uint32_t target);

// What the page is told about the output: whether a sound server answers, the device chosen
// (nothing for the system default), whether it is there to play on, and the device playing.
struct OutputReport {
  bool server = false;
  std::optional<std::string> chosen;
  bool available = false;
  // The device playing, empty when there is none.
  std::string name;
  std::string description;
  // The chosen device's description as last seen, or its name when it was never seen.
  std::string chosen_description;
  bool operator==(const OutputReport&) const = default;
};

// The texts of the page's notices.
std::string device_gone_text(std::string_view description);
std::string device_missing_text(std::string_view description);
std::string device_back_text(std::string_view description);
std::string no_sound_server_text();
std::string server_back_text(std::string_view description);
// Told by the page that started again in a new web process once the server came back; `playing`
// names the cues that were playing and stopped with the old page.
std::string sound_server_back_restarted_text(std::string_view description,
                                             const std::vector<std::string>& playing);

// The notice for a change of the report from `before` (nothing before the first one) to `after`:
// the chosen device gone or back, the sound server gone or back. Nothing when nothing the user
// should hear about happened (a choice the user made, a device added).
std::optional<std::string> output_notice(const std::optional<OutputReport>& before,
                                         const OutputReport& after);

// The notice that stands while something is wrong now, for a page that asks (one that just
// loaded missed the events): no sound server, or the chosen device not there.
std::optional<std::string> standing_notice(const OutputReport& report);

// The event's payload and the `output_device` command's answer: {name, description, chosen,
// available}, names and descriptions null when empty, and `notice` when there is one.
nlohmann::json output_payload(const OutputReport& report, const std::optional<std::string>& notice);

// One item of the Audio > Output menu: its label, and the sink's name it chooses ("" for the
// system default).
struct OutputMenuItem {
  std::string label;
  std::string target;
  bool operator==(const OutputMenuItem&) const = default;
};

inline constexpr const char* system_default_label = "System default";

// What the app knows of the sound server and the choice; the one owner of these facts. Lives on
// the main thread.
class OutputDevices {
public:
  explicit OutputDevices(std::optional<std::string> chosen = std::nullopt)
      : chosen_(std::move(chosen)) {}

  void choose(std::optional<std::string> sink);
  // The server answered with its devices and its default one (connected or reconnected).
  void server_found(std::vector<Sink> sinks, std::string default_sink);
  void sinks_changed(std::vector<Sink> sinks);
  void default_changed(std::string default_sink);
  void server_lost();

  [[nodiscard]] const std::optional<std::string>& chosen() const { return chosen_; }
  [[nodiscard]] bool connected() const { return server_; }
  // Whether the chosen device is one the server has now.
  [[nodiscard]] bool chosen_available() const;
  // The sink the app's streams belong on: the chosen one where the server has it, else the
  // server's default; nothing without a server or without devices.
  [[nodiscard]] std::optional<std::string> target() const;
  [[nodiscard]] OutputReport report() const;
  // "System default" first, then the devices by their descriptions (with their names where two
  // read alike), then a chosen device that is not there, so that the choice still shows.
  [[nodiscard]] std::vector<OutputMenuItem> menu_items() const;

private:
  [[nodiscard]] const Sink* find(std::string_view name) const;
  void remember_chosen_description();

  std::optional<std::string> chosen_;
  bool server_ = false;
  std::vector<Sink> sinks_;
  std::string default_sink_;
  std::string chosen_description_;
};

} // namespace trevalo
