#pragma once

#include "core/osc_remote.hpp"
#include "core/preferences.hpp"
#include "event_emitter.hpp"
#include "midi_input.hpp"
#include "osc_input.hpp"

#include <optional>
#include <string>

namespace trevalo::gtk {

// Control from outside the window: MIDI messages become "midi" events for the page, OSC
// messages "remote" events; the OSC settings live in the preferences ("osc").
class RemoteControl {
public:
  // Opens the MIDI input and, as the preferences say, the OSC port.
  RemoteControl(const EventEmitter& events, Preferences& preferences);

  // The board page has loaded: what it missed (a port that could not be opened) is told now.
  void page_loaded();

  [[nodiscard]] MidiInput& midi() { return midi_; }
  [[nodiscard]] OscSettings osc_settings() const;
  // Applies the settings at once and keeps them in the preferences.
  void change_osc(const OscSettings& settings);

private:
  // Said on stderr, and to the page as a "remote-status" event it may show.
  void report(const std::string& text);

  const EventEmitter& events_;
  Preferences& preferences_;
  MidiInput midi_;
  OscInput osc_;
  bool page_loaded_ = false;
  std::optional<std::string> untold_;
};

} // namespace trevalo::gtk
