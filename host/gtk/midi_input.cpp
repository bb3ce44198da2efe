/*
 * Receives MIDI through a port of the ALSA sequencer and passes notes, controllers and program
 * changes to the receiver as MidiEvent values. The main loop watches the sequencer's descriptors
 * and calls read_events, which handles a bounded batch per turn and leaves the rest to a later
 * one. Notices about clients, ports and connections arrive on the same queue and are gathered into
 * one idle call of `changed_`. If the sequencer or its port cannot be set up, `sequencer_` stays
 * null: the source list is then empty and connecting returns an error.
 */
#include "midi_input.hpp"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <glib-unix.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>

namespace trevalo::gtk {
namespace {

constexpr const char* client_name = "Trevalo";
constexpr const char* port_name = "Trevalo";
constexpr const char* announcements_name = "Trevalo announcements";
// Events read per main-loop turn: a program flooding the port cannot hold the window still.
constexpr int events_per_turn = 256;

// The library prints its own line for a sequencer that cannot be opened; the app says it once,
// in its own words.
void quiet(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
           const char* /*fmt*/, ...) {}

// A deleter without state of its own: the library's free function is a template argument, so the
// holders below stay as small as a raw pointer.
template <typename T, void (*Free)(T*)> struct AlsaFree {
  void operator()(T* info) const { Free(info); }
};
using ClientInfo = std::unique_ptr<snd_seq_client_info_t,
                                   AlsaFree<snd_seq_client_info_t, snd_seq_client_info_free>>;
using PortInfo =
    std::unique_ptr<snd_seq_port_info_t, AlsaFree<snd_seq_port_info_t, snd_seq_port_info_free>>;
using Subscription =
    std::unique_ptr<snd_seq_port_subscribe_t,
                    AlsaFree<snd_seq_port_subscribe_t, snd_seq_port_subscribe_free>>;

// Translates the message kinds the app handles and gives nothing for others. The last two fields
// depend on the kind: controller 7 at value 100 gives 7 and 100, while program 5 gives 5 and 0, as
// ALSA carries the program number in `value`. A note-on with velocity 0 stays a note_on here.
std::optional<MidiEvent> event_of(const snd_seq_event_t& event) {
  switch (event.type) {
  case SND_SEQ_EVENT_NOTEON:
    return MidiEvent{MidiEventType::note_on, event.data.note.channel, event.data.note.note,
                     event.data.note.velocity};
  case SND_SEQ_EVENT_NOTEOFF:
    return MidiEvent{MidiEventType::note_off, event.data.note.channel, event.data.note.note,
                     event.data.note.velocity};
  case SND_SEQ_EVENT_CONTROLLER:
    return MidiEvent{MidiEventType::control_change, event.data.control.channel,
                     static_cast<int>(event.data.control.param), event.data.control.value};
  case SND_SEQ_EVENT_PGMCHANGE:
    return MidiEvent{MidiEventType::program_change, event.data.control.channel,
                     event.data.control.value, 0};
  default:
    return std::nullopt;
  }
}

bool is_announcement(const snd_seq_event_t& event) {
  switch (event.type) {
  case SND_SEQ_EVENT_CLIENT_START:
  case SND_SEQ_EVENT_CLIENT_EXIT:
  case SND_SEQ_EVENT_CLIENT_CHANGE:
  case SND_SEQ_EVENT_PORT_START:
  case SND_SEQ_EVENT_PORT_EXIT:
  case SND_SEQ_EVENT_PORT_CHANGE:
  case SND_SEQ_EVENT_PORT_SUBSCRIBED:
  case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
    return true;
  default:
    return false;
  }
}

// ALSA reports failure as a negative status; zero and positive values count as success.
Result<std::monostate> outcome(int status) {
  if (status < 0) {
    return Error{snd_strerror(status)};
  }
  return std::monostate{};
}

} // namespace

MidiInput::MidiInput(Receive receive) : receive_(std::move(receive)) {
  // The handler is global to the library, so it is replaced just for the opening and then set back
  // to the default.
  snd_lib_error_set_handler(quiet);
  snd_seq_t* sequencer = nullptr;
  // Non-blocking, because read_events reads until the queue reports that it is empty; a blocking
  // read would stop the main loop there.
  const int opened = snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
  snd_lib_error_set_handler(nullptr);
  if (opened < 0) {
    std::fprintf(stderr,
                 "trevalo: MIDI input is off: the ALSA sequencer could not be opened (%s)\n",
                 snd_strerror(opened));
    return;
  }
  snd_seq_set_client_name(sequencer, client_name);
  // The write capabilities let other programs send to this port and connect their sources to it.
  const int port = snd_seq_create_simple_port(
      sequencer, port_name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (port < 0) {
    std::fprintf(stderr, "trevalo: MIDI input is off: its port could not be made (%s)\n",
                 snd_strerror(port));
    // `sequencer_` is not set yet, so the destructor would not close this handle.
    snd_seq_close(sequencer);
    return;
  }
  sequencer_ = sequencer;
  client_ = snd_seq_client_id(sequencer);
  port_ = port;
  // Without announcements the menu would only miss devices plugged in later.
  announcements_ = snd_seq_create_simple_port(sequencer, announcements_name,
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
  if (announcements_ >= 0 && snd_seq_connect_from(sequencer, announcements_, SND_SEQ_CLIENT_SYSTEM,
                                                  SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
    snd_seq_delete_simple_port(sequencer, announcements_);
    announcements_ = -1;
  }

  const int count = snd_seq_poll_descriptors_count(sequencer, POLLIN);
  // A negative count, which is an error, becomes an empty list and so no watches.
  std::vector<pollfd> descriptors(static_cast<std::size_t>(std::max(count, 0)));
  const int filled = snd_seq_poll_descriptors(sequencer, descriptors.data(),
                                              static_cast<unsigned>(descriptors.size()), POLLIN);
  for (int i = 0; i < filled; ++i) {
    // The watches hold a plain pointer to this object, which must therefore stay at its address
    // until the destructor removes them.
    watches_.push_back(g_unix_fd_add_full(G_PRIORITY_HIGH,
                                          descriptors[static_cast<std::size_t>(i)].fd, G_IO_IN,
                                          on_readable, this, nullptr));
  }
}

// The sources go first: they would call back into this object, and the watched descriptors belong
// to the sequencer closed at the end.
MidiInput::~MidiInput() {
  for (const guint watch : watches_) {
    g_source_remove(watch);
  }
  if (more_ != 0) {
    g_source_remove(more_);
  }
  if (change_ != 0) {
    g_source_remove(change_);
  }
  if (sequencer_ != nullptr) {
    snd_seq_close(sequencer_);
  }
}

gboolean MidiInput::on_readable(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
  static_cast<MidiInput*>(data)->read_events();
  return G_SOURCE_CONTINUE;
}

gboolean MidiInput::on_more(gpointer data) {
  auto& input = *static_cast<MidiInput*>(data);
  // Cleared before reading, so that read_events can schedule the next turn, and so that the
  // destructor does not remove a source that has already ended.
  input.more_ = 0;
  input.read_events();
  return G_SOURCE_REMOVE;
}

gboolean MidiInput::on_changed(gpointer data) {
  auto& input = *static_cast<MidiInput*>(data);
  // Cleared before the callback, so that a notice read while it runs schedules a call of its own.
  input.change_ = 0;
  if (input.changed_) {
    input.changed_();
  }
  return G_SOURCE_REMOVE;
}

// During a flood the watches drop from high to idle priority, so that input and redrawing of the
// window go first. They return to high priority once a turn empties the queue.
void MidiInput::set_flooded(bool flooded) {
  if (flooded == flooded_) {
    return;
  }
  flooded_ = flooded;
  const int priority = flooded ? G_PRIORITY_DEFAULT_IDLE : G_PRIORITY_HIGH;
  for (const guint watch : watches_) {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch); source != nullptr) {
      g_source_set_priority(source, priority);
    }
  }
}

// Reads until the queue is empty or the turn's limit is reached. With 300 messages waiting, the
// first turn takes 256 and marks a flood; the next takes the other 44, finds nothing more and ends
// it. The receiver is called from inside the loop, so it must not destroy this object.
void MidiInput::read_events() {
  bool drained = false;
  for (int i = 0; i < events_per_turn; ++i) {
    snd_seq_event_t* event = nullptr;
    const int status = snd_seq_event_input(sequencer_, &event);
    if (status == -ENOSPC) {
      // The kernel's queue for the app overflowed and dropped events: a flood, not a fault.
      if (!overrun_reported_) {
        std::fprintf(stderr, "trevalo: MIDI input: messages arrived faster than they were read "
                             "and some were lost\n");
        overrun_reported_ = true;
      }
      // An overflow uses up one of the turn's reads, so repeated overflows cannot keep the loop
      // going.
      continue;
    }
    // Any other negative status ends the turn as drained, above all the one a non-blocking read
    // gives for an empty queue.
    if (status < 0 || event == nullptr) {
      drained = true;
      break;
    }
    // The system's notices first: besides its announcements, the system tells the app's port
    // itself when another program connects a source to it or takes one away.
    if (event->source.client == SND_SEQ_CLIENT_SYSTEM && is_announcement(*event)) {
      // One idle call answers a burst: plugging in a device can bring several notices, but while a
      // call is pending no other is added.
      if (change_ == 0) {
        change_ = g_idle_add(on_changed, this);
      }
    } else if (event->dest.port == port_) {
      if (const auto midi = event_of(*event)) {
        receive_(*midi);
      }
    }
  }
  set_flooded(!drained);
  if (drained) {
    return;
  }
  // Events the library has already read into its own buffer no longer make the descriptor
  // readable, so the watch might not fire for them. Passing 0 counts just those, without fetching
  // more from the kernel.
  if (more_ == 0 && snd_seq_event_input_pending(sequencer_, 0) > 0) {
    more_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_more, this, nullptr);
  }
}

// Lists the ports that offered_as_midi_source accepts, by walking each client and its ports. The
// app's own client number goes along so that the filter can tell its ports apart.
std::vector<MidiPort> MidiInput::sources() const {
  std::vector<MidiPort> found;
  if (sequencer_ == nullptr) {
    return found;
  }
  snd_seq_client_info_t* client_raw = nullptr;
  snd_seq_port_info_t* port_raw = nullptr;
  if (snd_seq_client_info_malloc(&client_raw) < 0) {
    return found;
  }
  // Held before the second allocation, so that an early return there frees it.
  const ClientInfo client(client_raw);
  if (snd_seq_port_info_malloc(&port_raw) < 0) {
    return found;
  }
  const PortInfo port(port_raw);
  // The queries look for the next number above the one stored, so -1 makes them start at 0. The
  // port number is set back for each client, or ports numbered below the previous client's last
  // one would be skipped.
  snd_seq_client_info_set_client(client.get(), -1);
  while (snd_seq_query_next_client(sequencer_, client.get()) >= 0) {
    const int id = snd_seq_client_info_get_client(client.get());
    const std::string name = snd_seq_client_info_get_name(client.get());
    snd_seq_port_info_set_client(port.get(), id);
    snd_seq_port_info_set_port(port.get(), -1);
    while (snd_seq_query_next_port(sequencer_, port.get()) >= 0) {
      const unsigned capability = snd_seq_port_info_get_capability(port.get());
      MidiPort candidate{id,
                         snd_seq_port_info_get_port(port.get()),
                         name,
                         snd_seq_port_info_get_name(port.get()),
                         (capability & SND_SEQ_PORT_CAP_READ) != 0U,
                         (capability & SND_SEQ_PORT_CAP_SUBS_READ) != 0U,
                         (capability & SND_SEQ_PORT_CAP_NO_EXPORT) == 0U};
      if (offered_as_midi_source(candidate, client_)) {
        found.push_back(std::move(candidate));
      }
    }
  }
  return found;
}

// Asks the sequencer instead of keeping a record, so connections made or removed by other programs
// are seen as well. False also when MIDI input is off.
bool MidiInput::connected(const MidiPort& source) const {
  snd_seq_port_subscribe_t* raw = nullptr;
  if (sequencer_ == nullptr || snd_seq_port_subscribe_malloc(&raw) < 0) {
    return false;
  }
  const Subscription subscription(raw);
  const snd_seq_addr_t sender{static_cast<unsigned char>(source.client),
                              static_cast<unsigned char>(source.port)};
  const snd_seq_addr_t destination{static_cast<unsigned char>(client_),
                                   static_cast<unsigned char>(port_)};
  snd_seq_port_subscribe_set_sender(subscription.get(), &sender);
  snd_seq_port_subscribe_set_dest(subscription.get(), &destination);
  return snd_seq_get_port_subscription(sequencer_, subscription.get()) == 0;
}

// Subscribes the app's port to the source. The source's numbers come from an earlier listing, so
// the device may be gone by now; the sequencer's refusal then comes back as the error.
Result<std::monostate> MidiInput::connect(const MidiPort& source) {
  if (sequencer_ == nullptr) {
    return Error{"MIDI input is off"};
  }
  return outcome(snd_seq_connect_from(sequencer_, port_, source.client, source.port));
}

Result<std::monostate> MidiInput::disconnect(const MidiPort& source) {
  if (sequencer_ == nullptr) {
    return Error{"MIDI input is off"};
  }
  return outcome(snd_seq_disconnect_from(sequencer_, port_, source.client, source.port));
}

} // namespace trevalo::gtk
