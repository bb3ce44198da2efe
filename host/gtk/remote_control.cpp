/*
 * Routes control from outside the window to the page. A MIDI message goes to the learner first,
 * then through the bindings, and leaves as a "midi" or "remote" event, while OSC actions leave as
 * "remote" events directly. Changed settings are put into the preferences, queued for saving and
 * taken into use in the same call. Status text raised before the page has loaded waits in one slot
 * for page_loaded().
 */
#include "remote_control.hpp"

#include <cstdio>

namespace trevalo::gtk {

RemoteControl::RemoteControl(const EventEmitter& events, Preferences& preferences,
                             PageNotices& notices)
    : events_(events), preferences_(preferences), notices_(notices),
      midi_([this](const MidiEvent& event) { receive_midi(event); }),
      osc_([this](const nlohmann::json& action) { events_.emit(contract::event::remote, action); },
           [this](const std::string& text, bool information) { report(text, information); }),
      bindings_(midi_bindings_from(preferences.get(midi_bindings_preference))) {
  const auto* member = preferences_.get(osc_preference);
  for (auto problem : {osc_port_problem(member), osc_others_problem(member)}) {
    if (problem) {
      notices_.say(*problem);
    }
  }
  const auto settings = osc_settings();
  // A passcode written into the file by hand is kept as its record from now on.
  if (member != nullptr && member->is_object() && member->contains("passcode") &&
      member->at("passcode") != settings.passcode) {
    preferences_.set(osc_preference, osc_settings_json(settings, member));
    save("OSC settings");
  }
  // Applied in the body, once every member is initialised, because a port that fails to open is
  // told through report(), which reads page_loaded_ and may fill untold_.
  osc_.apply(settings);
}

void RemoteControl::receive_midi(const MidiEvent& event) {
  const auto payload = midi_payload(event);
  if (!payload) {
    return;
  }
  if (learner_) {
    // A copy: a learner that has learnt ends itself, and with it the function now running.
    const auto learner = learner_;
    if (learner(*payload)) {
      return;
    }
  }
  // Three outcomes: an unbound message goes to the page as plain MIDI, a bound one with an action
  // as "remote", and a bound one without an action is dropped.
  auto routing = route_midi(bindings_, *payload);
  if (!routing.bound) {
    events_.emit(contract::event::midi, *payload);
  } else if (routing.action) {
    events_.emit(contract::event::remote, *routing.action);
  }
}

void RemoteControl::page_loaded() {
  page_loaded_ = true;
  if (untold_) {
    events_.emit(contract::event::remote_status, *untold_);
    untold_.reset();
  }
}

OscSettings RemoteControl::osc_settings() const {
  return osc_settings_from(preferences_.get(osc_preference));
}

void RemoteControl::change_osc(const OscSettings& settings) {
  preferences_.set(osc_preference, osc_settings_json(settings, preferences_.get(osc_preference)));
  save("OSC settings");
  osc_.apply(settings);
}

void RemoteControl::change_midi_bindings(const MidiBindings& bindings) {
  preferences_.set(midi_bindings_preference,
                   midi_bindings_json(bindings, preferences_.get(midi_bindings_preference)));
  save("MIDI bindings");
  bindings_ = bindings;
}

void RemoteControl::save(std::string_view what) {
  // The callback may run after this call returns, so it owns a copy of `what`. It refers to the
  // notices directly, which must outlive a pending save.
  preferences_.save_soon(
      [what = std::string(what), &notices = notices_](const Result<std::monostate>& saved) {
        if (const auto* error = failure_of(saved)) {
          notices.say("the " + what + " are not kept for the next start: " + error->text);
        }
      });
}

void RemoteControl::report(const std::string& text, bool information) {
  std::fprintf(stderr, "trevalo: %s\n", text.c_str());
  nlohmann::json payload = {{"text", text}};
  if (information) {
    payload["kind"] = "info";
  }
  if (page_loaded_) {
    events_.emit(contract::event::remote_status, payload);
  } else {
    // A later report replaces an earlier one here, so the page is told the newest on loading.
    untold_ = payload;
  }
}

} // namespace trevalo::gtk
