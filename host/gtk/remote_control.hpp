#pragma once

#include "core/midi_bindings.hpp"
#include "core/osc_remote.hpp"
#include "core/page_notices.hpp"
#include "core/preferences.hpp"
#include "event_emitter.hpp"
#include "midi_input.hpp"
#include "osc_input.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace trevalo::gtk {

// Control from outside the window: MIDI messages become "midi" events for the page, OSC
// messages and MIDI messages bound to an action of the whole board "remote" events. The OSC
// settings and the MIDI bindings live in the preferences ("osc", "midiBindings").
class RemoteControl {
public:
  // Takes a MIDI message (its "midi" payload) before anything else does; answers whether it
  // took it.
  using Learner = std::function<bool(const nlohmann::json& message)>;

  // Opens the MIDI input and, as the preferences say, the OSC port.
  RemoteControl(const EventEmitter& events, Preferences& preferences, PageNotices& notices);

  // The board page has loaded: what it missed (a port that could not be opened) is told now.
  void page_loaded();

  [[nodiscard]] MidiInput& midi() { return midi_; }
  [[nodiscard]] OscSettings osc_settings() const;
  // Applies the settings at once and keeps them in the preferences.
  void change_osc(const OscSettings& settings);

  [[nodiscard]] const MidiBindings& midi_bindings() const { return bindings_; }
  // Applies the bindings at once and keeps them in the preferences.
  void change_midi_bindings(const MidiBindings& bindings);
  // While a binding is learnt, MIDI messages go to `learner` first; an empty one ends that.
  void learn_with(Learner learner) { learner_ = std::move(learner); }

private:
  // Said on stderr, and to the page as a "remote-status" event it may show: {text}, with
  // kind "info" for news that needs no answer.
  void report(const std::string& text, bool information = false);
  void receive_midi(const MidiEvent& event);
  void save(std::string_view what);

  const EventEmitter& events_;
  Preferences& preferences_;
  PageNotices& notices_;
  MidiInput midi_;
  OscInput osc_;
  MidiBindings bindings_;
  Learner learner_;
  bool page_loaded_ = false;
  std::optional<nlohmann::json> untold_;
};

} // namespace trevalo::gtk
