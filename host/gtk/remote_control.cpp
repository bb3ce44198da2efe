#include "remote_control.hpp"

#include <cstdio>

namespace trevalo::gtk {

RemoteControl::RemoteControl(const EventEmitter& events, Preferences& preferences)
    : events_(events), preferences_(preferences), midi_([this](const MidiEvent& event) {
        if (auto payload = midi_payload(event)) {
          events_.emit("midi", *payload);
        }
      }),
      osc_([this](const nlohmann::json& action) { events_.emit("remote", action); },
           [this](const std::string& text) { report(text); }) {
  osc_.apply(osc_settings());
}

void RemoteControl::page_loaded() {
  page_loaded_ = true;
  if (untold_) {
    events_.emit("remote-status", {{"text", *untold_}});
    untold_.reset();
  }
}

OscSettings RemoteControl::osc_settings() const {
  return osc_settings_from(preferences_.get(osc_preference));
}

void RemoteControl::change_osc(const OscSettings& settings) {
  preferences_.set(osc_preference, osc_settings_json(settings, preferences_.get(osc_preference)));
  if (const auto saved = preferences_.save(); const auto* error = failure_of(saved)) {
    std::fprintf(stderr, "trevalo: the OSC settings are not kept for the next start: %s\n",
                 error->text.c_str());
  }
  osc_.apply(settings);
}

void RemoteControl::report(const std::string& text) {
  std::fprintf(stderr, "trevalo: %s\n", text.c_str());
  if (page_loaded_) {
    events_.emit("remote-status", {{"text", text}});
  } else {
    untold_ = text;
  }
}

} // namespace trevalo::gtk
