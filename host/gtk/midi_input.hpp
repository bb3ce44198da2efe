#pragma once

#include "core/midi_message.hpp"
#include "core/result.hpp"

#include <alsa/asoundlib.h>
#include <functional>
#include <glib.h>
#include <variant>
#include <vector>

namespace trevalo::gtk {

// The app's MIDI input: an ALSA sequencer client named "Trevalo" with one port, "Trevalo", that
// devices and other programs connect to (from the Audio menu, or with aconnect). Its messages are
// read on the main loop as they arrive, ahead of drawing.
class MidiInput {
public:
  using Receive = std::function<void(const MidiEvent& event)>;
  using Changed = std::function<void()>;

  // Opens the sequencer. Where it cannot be opened (no /dev/snd/seq, as in a container) this is
  // said once on stderr and the app goes on without MIDI.
  explicit MidiInput(Receive receive);
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;
  MidiInput(MidiInput&&) = delete;
  MidiInput& operator=(MidiInput&&) = delete;

  [[nodiscard]] bool available() const { return sequencer_ != nullptr; }

  // `changed` runs when clients or ports come or go, or a connection is made or broken, by the
  // app or by anyone else; an empty function stops that.
  void watch_sources(Changed changed) { changed_ = std::move(changed); }

  // The ports that may be connected to the app's (see offered_as_midi_source), in the
  // sequencer's order.
  [[nodiscard]] std::vector<MidiPort> sources() const;
  [[nodiscard]] bool connected(const MidiPort& source) const;
  // The error is the sequencer's sentence, e.g. "Operation not permitted".
  [[nodiscard]] Result<std::monostate> connect(const MidiPort& source);
  [[nodiscard]] Result<std::monostate> disconnect(const MidiPort& source);

private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
  static gboolean on_more(gpointer data);
  static gboolean on_changed(gpointer data);
  void read_events();

  Receive receive_;
  Changed changed_;
  snd_seq_t* sequencer_ = nullptr;
  int client_ = -1;
  int port_ = -1;
  // A port of the app's own, kept from others, that hears the system's announcements.
  int announcements_ = -1;
  std::vector<guint> watches_;
  // Events already fetched from the kernel wait in the library's buffer, where no descriptor
  // tells of them: an idle reads on after a turn that stopped at its limit.
  guint more_ = 0;
  // While events come faster than the turns read them, the watches run below the window's
  // input and drawing, so that a flood cannot freeze the window; at high priority otherwise.
  bool flooded_ = false;
  void set_flooded(bool flooded);
  // Announcements come in bursts (a client, then each of its ports): one change per burst.
  guint change_ = 0;
  bool overrun_reported_ = false;
};

} // namespace trevalo::gtk
