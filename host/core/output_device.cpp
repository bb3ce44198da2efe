/*
 * Works out which sink the app's streams belong on and what the page is told about it.
 * OutputDevices holds the choice, the server's sinks and its default; server events and the user's
 * choice update these, and target, report and menu_items are derived from them afresh on each
 * call. A report then goes to the free functions: output_notice compares it with the one before to
 * find a change, standing_notice judges it alone, and output_payload turns it into JSON.
 */
#include "output_device.hpp"

#include <algorithm>
#include <charconv>

namespace trevalo {

std::optional<std::string> output_choice_from(const nlohmann::json* value) {
  // The type is tested before get_ref, which throws on a value that is not a string. An empty name
  // counts as the system default, matching the "" target of that menu item.
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<long> process_id_from(std::string_view text) {
  long pid = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, pid);
  // The whole text must be one number: "12a" fails because parsing stops before the end, "-5"
  // because an id must be positive, and a number too large for a long through the error code.
  if (text.empty() || error != std::errc() || stop != end || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

std::vector<std::uint32_t> streams_to_move(const std::vector<SinkInput>& inputs,
                                           const std::vector<long>& web_processes,
                                           std::uint32_t target) {
  std::vector<std::uint32_t> moving;
  for (const auto& input : inputs) {
    // A stream whose process is unknown is never taken for the app's own, so it stays where it is.
    const bool ours = input.process && std::find(web_processes.begin(), web_processes.end(),
                                                 *input.process) != web_processes.end();
    if (ours && input.sink != target) {
      moving.push_back(input.index);
    }
  }
  return moving;
}

std::string device_gone_text(std::string_view description) {
  return "The output device " + std::string(description) +
         " is gone: playing on the default device";
}

std::string device_missing_text(std::string_view description) {
  return "The output device " + std::string(description) +
         " is not there: playing on the default device";
}

std::string device_back_text(std::string_view description) {
  return "Playing on " + std::string(description) + " again";
}

std::string no_sound_server_text() {
  return "No sound server: the board plays silently until one is there";
}

// Says nothing of playing: the web engine's audio does not come back by itself with the server
// (its streams stay with the server that went); the page starts again in a new web process.
std::string server_back_text(std::string_view description) {
  return "The sound server is back: output on " + std::string(description);
}

std::string sound_server_back_restarted_text(std::string_view description,
                                             const std::vector<std::string>& playing) {
  const std::string where =
      description.empty() ? std::string("the sound server") : std::string(description);
  std::string text = "The sound server came back: the board was reloaded to play on " + where;
  if (playing.empty()) {
    return text;
  }
  text += "; stopped: ";
  for (std::size_t i = 0; i < playing.size(); ++i) {
    text += (i > 0 ? ", " : "") + playing[i];
  }
  return text;
}

std::optional<std::string> output_notice(const std::optional<OutputReport>& before,
                                         const OutputReport& after) {
  // The server's absence is judged first, because without it nothing can be said of devices. It is
  // told once, on the first report or when the server goes, and not again while it stays away.
  if (!after.server) {
    if (!before || before->server) {
      return no_sound_server_text();
    }
    return std::nullopt;
  }
  const bool first = !before;
  const bool server_back = before && !before->server;
  // False when the user has just picked another device, which keeps the gone and back notices
  // below for changes the user did not make.
  const bool same_choice = before && before->chosen == after.chosen;
  if (after.chosen && !after.available) {
    // With no earlier report, or none with a server, the device was not seen to leave, so it is
    // called missing rather than gone.
    if (first || server_back) {
      return device_missing_text(after.chosen_description);
    }
    // Only the step from available to unavailable is told; further reports with the device still
    // away give nothing.
    if (same_choice && before->available) {
      return device_gone_text(after.chosen_description);
    }
    return std::nullopt;
  }
  // A server without any device has nothing to play on, and nothing to name.
  if (!after.available) {
    return std::nullopt;
  }
  if (server_back) {
    return server_back_text(after.description);
  }
  // Needs a chosen device: on the system default, a first device turning up is not announced.
  if (same_choice && after.chosen && !before->available) {
    return device_back_text(after.description);
  }
  return std::nullopt;
}

std::optional<std::string> standing_notice(const OutputReport& report) {
  if (!report.server) {
    return no_sound_server_text();
  }
  if (report.chosen && !report.available) {
    return device_missing_text(report.chosen_description);
  }
  return std::nullopt;
}

nlohmann::json output_payload(const OutputReport& report,
                              const std::optional<std::string>& notice) {
  const auto text_or_null = [](const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
  };
  nlohmann::json payload = {
      {"name", text_or_null(report.name)},
      {"description", text_or_null(report.description)},
      {"chosen", report.chosen ? nlohmann::json(*report.chosen) : nlohmann::json(nullptr)},
      {"available", report.available},
  };
  // Without a notice the member is left out, unlike the others, which are null when empty.
  if (notice) {
    payload["notice"] = *notice;
  }
  return payload;
}

void OutputDevices::choose(std::optional<std::string> sink) {
  chosen_ = std::move(sink);
  // Cleared before the lookup: if the new sink is not listed now, the old device's description
  // would otherwise be shown for it.
  chosen_description_.clear();
  remember_chosen_description();
}

void OutputDevices::server_found(std::vector<Sink> sinks, std::string default_sink) {
  server_ = true;
  sinks_ = std::move(sinks);
  default_sink_ = std::move(default_sink);
  // Must follow the assignment of sinks_, as it looks the chosen device up in the new list.
  remember_chosen_description();
}

void OutputDevices::sinks_changed(std::vector<Sink> sinks) {
  sinks_ = std::move(sinks);
  remember_chosen_description();
}

void OutputDevices::default_changed(std::string default_sink) {
  default_sink_ = std::move(default_sink);
}

void OutputDevices::server_lost() {
  // The choice and its description are kept, so the same device is used again if the server
  // returns with it.
  server_ = false;
  sinks_.clear();
  default_sink_.clear();
}

const Sink* OutputDevices::find(std::string_view name) const {
  const auto found = std::find_if(sinks_.begin(), sinks_.end(),
                                  [&](const Sink& sink) { return sink.name == name; });
  // The pointer goes into sinks_ and holds only until that list is next replaced or cleared.
  return found != sinks_.end() ? &*found : nullptr;
}

// Kept while the device is away, so that the notice names it as the user knew it.
void OutputDevices::remember_chosen_description() {
  if (chosen_) {
    if (const Sink* sink = find(*chosen_); sink != nullptr && !sink->description.empty()) {
      chosen_description_ = sink->description;
    }
  }
}

bool OutputDevices::chosen_available() const {
  return server_ && chosen_ && find(*chosen_) != nullptr;
}

std::optional<std::string> OutputDevices::target() const {
  if (!server_) {
    return std::nullopt;
  }
  if (chosen_available()) {
    return chosen_;
  }
  // The default's name is not looked up in sinks_, so it can be a sink that is not listed; report
  // then shows the name as its description.
  if (!default_sink_.empty()) {
    return default_sink_;
  }
  return std::nullopt;
}

OutputReport OutputDevices::report() const {
  OutputReport report;
  report.server = server_;
  report.chosen = chosen_;
  if (chosen_) {
    report.chosen_description = chosen_description_.empty() ? *chosen_ : chosen_description_;
  }
  if (const auto playing = target()) {
    report.name = *playing;
    const Sink* sink = find(*playing);
    report.description =
        sink != nullptr && !sink->description.empty() ? sink->description : *playing;
  }
  // With a choice made, this speaks of the chosen device, not of the one playing. If "usb" is
  // chosen but away and the default is "hdmi", name is "hdmi" and available is false.
  report.available = chosen_ ? chosen_available() : !report.name.empty();
  return report;
}

std::vector<OutputMenuItem> OutputDevices::menu_items() const {
  std::vector<OutputMenuItem> items = {{system_default_label, ""}};
  for (const auto& sink : sinks_) {
    std::string label = sink.description.empty() ? sink.name : sink.description;
    // The count includes the sink itself, so 1 means unique. Two sinks "a" and "b", both described
    // as "Speakers", become "Speakers (a)" and "Speakers (b)".
    const auto alike = std::count_if(sinks_.begin(), sinks_.end(), [&](const Sink& other) {
      return (other.description.empty() ? other.name : other.description) == label;
    });
    if (alike > 1) {
      label += " (" + sink.name + ")";
    }
    items.push_back({std::move(label), sink.name});
  }
  // Also reached when the server is lost: the menu then holds the system default and this item
  // alone.
  if (chosen_ && !chosen_available()) {
    const std::string& known = chosen_description_.empty() ? *chosen_ : chosen_description_;
    items.push_back({known + " (not connected)", *chosen_});
  }
  return items;
}

} // namespace trevalo
