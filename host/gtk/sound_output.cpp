/*
 * Holds a client connection to the sound server on the GLib main loop and steers the app's streams
 * to the chosen device. A connection that becomes ready subscribes to changes and asks for the
 * server's default and its sinks; once both answers are in, the device model is filled and streams
 * are moved. Later events repeat those queries, and a changed result leads to another move. A
 * failed connection clears what the old server said and starts a timer that connects anew.
 * Callbacks receive a plain pointer to the object, so it must outlive its context and timer.
 */
#include "sound_output.hpp"

#include "core/audio_priority.hpp"

#include <cstdio>
#include <pulse/error.h>
#include <unistd.h>

namespace trevalo::gtk {
namespace {

// Often enough that a restarted server is found before a show notices, seldom enough that
// looking for one that is not there costs nothing.
constexpr guint retry_interval_ms = 250;

// An operation that could not start means the connection failed: the state callback hears of it.
void forget(pa_operation* operation) {
  // Nobody waits for the request or cancels it; a result arrives only through the callback passed
  // when it was made.
  const PaOperationPtr dropped(operation);
}

SinkInput input_of(const pa_sink_input_info& info) {
  SinkInput input{info.index, info.sink, std::nullopt};
  if (const char* pid = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
      pid != nullptr) {
    // A stream whose client named no process keeps `process` empty.
    input.process = process_id_from(pid);
  }
  return input;
}

// Looked up for each move instead of being kept, because web processes come and go while the app
// runs.
std::vector<long> web_processes() {
  return find_web_processes("/proc", static_cast<long>(getpid()));
}

} // namespace

SoundOutput::SoundOutput(OutputDevices& devices, Preferences& preferences, PageNotices& notices,
                         Listener listener)
    : devices_(devices), preferences_(preferences), notices_(notices),
      listener_(std::move(listener)), loop_(pa_glib_mainloop_new(nullptr)) {
  // The saved choice goes in before connecting, so the first answers are already judged against
  // it. The menu items taken next are the baseline from which announce() tells a change.
  devices_.choose(output_choice_from(preferences_.get(output_device_preference)));
  last_items_ = devices_.menu_items();
  connect();
}

SoundOutput::~SoundOutput() {
  // A pending timer would otherwise call on_retry with a destroyed object.
  if (retry_ != 0) {
    g_source_remove(retry_);
  }
  // Members declared after the context would be destroyed before it; letting it go here means they
  // still exist while it ends.
  context_.reset();
}

void SoundOutput::connect() {
  PaProplistPtr properties(pa_proplist_new());
  pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, "Trevalo");
  pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, TREVALO_APP_ID);
  pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ICON_NAME, TREVALO_APP_ID);
  context_.reset(pa_context_new_with_proplist(pa_glib_mainloop_get_api(loop_.get()), "Trevalo",
                                              properties.get()));
  if (!context_) {
    report_failure("the sound server's client could not be made");
    schedule_retry();
    return;
  }
  // Set before connecting, so that no state change is missed.
  pa_context_set_state_callback(context_.get(), on_state, this);
  // Without autospawn: the app looks for a server again and again, and must not start one each
  // time; the desktop starts its own.
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // The state callback may report this same failure; schedule_retry keeps a single timer, so no
    // second one starts.
    lost();
    schedule_retry();
  }
}

void SoundOutput::schedule_retry() {
  if (retry_ == 0) {
    retry_ = g_timeout_add(retry_interval_ms, on_retry, this);
  }
}

gboolean SoundOutput::on_retry(gpointer self) {
  auto& output = *static_cast<SoundOutput*>(self);
  // The source ends with this call. Clearing its id first lets a failing connect() schedule the
  // next try, and keeps the destructor from removing a source that is gone.
  output.retry_ = 0;
  // Outside the context's own callbacks, where letting it go is safe.
  output.context_.reset();
  output.connect();
  return G_SOURCE_REMOVE;
}

void SoundOutput::on_state(pa_context* context, void* self) {
  auto& output = *static_cast<SoundOutput*>(self);
  switch (pa_context_get_state(context)) {
  case PA_CONTEXT_READY:
    output.ready();
    break;
  case PA_CONTEXT_FAILED:
  case PA_CONTEXT_TERMINATED:
    output.lost();
    output.schedule_retry();
    break;
  // The steps on the way to ready need no action.
  default:
    break;
  }
}

void SoundOutput::ready() {
  // An answer left from an earlier connection must not be paired with one from this server.
  default_sink_.reset();
  sinks_.reset();
  pa_context_set_subscribe_callback(context_.get(), on_event, this);
  // Subscribing ahead of the queries means a change made while they are answered still brings an
  // event.
  const auto mask = static_cast<pa_subscription_mask_t>(
      PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
  forget(pa_context_subscribe(context_.get(), mask, nullptr, nullptr));
  query_server();
  query_sinks();
}

void SoundOutput::lost() {
  // Makes the next maybe_found() call `server_back`.
  lost_ = true;
  default_sink_.reset();
  sinks_.reset();
  // Sink indexes mean something only to the server that gave them.
  sink_indexes_.clear();
  listing_.clear();
  inputs_.clear();
  devices_.server_lost();
  announce();
}

void SoundOutput::on_event(pa_context* /*context*/, pa_subscription_event_type_t type,
                           std::uint32_t index, void* self) {
  auto& output = *static_cast<SoundOutput*>(self);
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  // Sink and server events say only that something changed, so the whole answer is read again. For
  // streams only new ones count: one that is moved in another mixer stays there until the next
  // move_all(). Streams that appear before the server counts as found are covered by the
  // move_all() in maybe_found().
  if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
    output.query_sinks();
  } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    output.query_server();
  } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_NEW &&
             output.devices_.connected()) {
    forget(pa_context_get_sink_input_info(output.context_.get(), index, on_new_input, self));
  }
}

void SoundOutput::query_server() {
  forget(pa_context_get_server_info(context_.get(), on_server_info, this));
}

void SoundOutput::query_sinks() {
  forget(pa_context_get_sink_info_list(context_.get(), on_sink_info, this));
}

void SoundOutput::on_server_info(pa_context* /*context*/, const pa_server_info* info, void* self) {
  auto& output = *static_cast<SoundOutput*>(self);
  std::string default_sink =
      info != nullptr && info->default_sink_name != nullptr ? info->default_sink_name : "";
  if (!output.devices_.connected()) {
    output.default_sink_ = std::move(default_sink);
    output.maybe_found();
    return;
  }
  // Read before the update for the comparison below: a target going from A to B moves the streams,
  // one that stays C moves nothing.
  const auto before = output.devices_.target();
  output.devices_.default_changed(std::move(default_sink));
  output.announce();
  // Where the default is where the app plays, the app follows it.
  if (output.devices_.target() != before) {
    output.move_all();
  }
}

// Replies to one listing arrive together, so a listing is never mixed with the next one.
void SoundOutput::on_sink_info(pa_context* /*context*/, const pa_sink_info* info, int eol,
                               void* self) {
  auto& output = *static_cast<SoundOutput*>(self);
  // Called once per sink with `eol` 0, then once more with a positive value at the end or a
  // negative one on failure.
  if (eol == 0 && info != nullptr) {
    output.listing_.push_back({info->name != nullptr ? info->name : "",
                               info->description != nullptr ? info->description : ""});
    // The target is a name while streams report a sink index; move() needs this map to compare
    // them.
    output.listing_indexes_[output.listing_.back().name] = info->index;
    return;
  }
  auto sinks = std::exchange(output.listing_, {});
  output.sink_indexes_ = std::exchange(output.listing_indexes_, {});
  if (eol < 0) {
    return;
  }
  if (!output.devices_.connected()) {
    output.sinks_ = std::move(sinks);
    output.maybe_found();
    return;
  }
  // Read before the update: absent then present moves the streams, while another device plugged in
  // beside a present choice does not.
  const bool was_there = output.devices_.chosen_available();
  output.devices_.sinks_changed(std::move(sinks));
  output.announce();
  // The server moved the streams away when the device went; they go back with it.
  if (!was_there && output.devices_.chosen_available()) {
    output.move_all();
  }
}

void SoundOutput::maybe_found() {
  // The two answers may come in either order; the later one gets past this check.
  if (!default_sink_ || !sinks_) {
    return;
  }
  devices_.server_found(std::move(*sinks_), std::move(*default_sink_));
  // Moving the contents out leaves both optionals engaged, so they are emptied explicitly.
  default_sink_.reset();
  sinks_.reset();
  announce();
  move_all();
  // `lost_` starts false, so a connection that succeeds at the first try does not count as a
  // return.
  if (std::exchange(lost_, false) && listener_.server_back) {
    listener_.server_back();
  }
}

void SoundOutput::move_all() {
  // A choice made without a server ends here; maybe_found() calls again once there is one.
  if (!context_ || !devices_.target()) {
    return;
  }
  forget(pa_context_get_sink_input_info_list(context_.get(), on_inputs, this));
}

void SoundOutput::on_inputs(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                            void* self) {
  auto& output = *static_cast<SoundOutput*>(self);
  if (eol == 0 && info != nullptr) {
    output.inputs_.push_back(input_of(*info));
    return;
  }
  // The buffer is emptied on failure too, but only a complete list is acted on.
  const auto inputs = std::exchange(output.inputs_, {});
  if (eol > 0) {
    output.move(inputs);
  }
}

void SoundOutput::on_new_input(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                               void* self) {
  if (eol == 0 && info != nullptr) {
    static_cast<SoundOutput*>(self)->move({input_of(*info)});
  }
}

void SoundOutput::move(const std::vector<SinkInput>& inputs) {
  const auto target = devices_.target();
  if (!target) {
    return;
  }
  // The index shows which streams already play on the target: with the target at 3, a stream on 3
  // can stay and one on 1 has to move. A name missing from the last listing moves nothing.
  const auto index = sink_indexes_.find(*target);
  if (index == sink_indexes_.end()) {
    return;
  }
  for (const auto stream : streams_to_move(inputs, web_processes(), index->second)) {
    forget(pa_context_move_sink_input_by_name(context_.get(), stream, target->c_str(), on_moved,
                                              this));
  }
}

void SoundOutput::on_moved(pa_context* context, int success, void* self) {
  // A stream that ended meanwhile is no failure.
  if (success == 0 && pa_context_errno(context) != PA_ERR_NOENTITY) {
    static_cast<SoundOutput*>(self)->report_failure(
        std::string("a stream could not be moved to the chosen output: ") +
        pa_strerror(pa_context_errno(context)));
  }
}

void SoundOutput::choose(std::optional<std::string> sink) {
  if (sink == devices_.chosen()) {
    return;
  }
  devices_.choose(std::move(sink));
  // Read back from `devices_` because `sink` has been moved from; null stands for the system
  // default.
  preferences_.set(output_device_preference, devices_.chosen() ? nlohmann::json(*devices_.chosen())
                                                               : nlohmann::json(nullptr));
  preferences_.save_soon([this](const Result<std::monostate>& saved) {
    if (const auto* error = failure_of(saved)) {
      notices_.say("the output device is not remembered: " + error->text);
    }
  });
  announce();
  move_all();
}

void SoundOutput::announce() {
  auto items = devices_.menu_items();
  if (items != last_items_) {
    // Stored before the listener runs, so a listener that leads back here finds no difference.
    last_items_ = std::move(items);
    if (listener_.devices_changed) {
      listener_.devices_changed();
    }
  }
  const auto report = devices_.report();
  if (last_report_ && *last_report_ == report) {
    return;
  }
  // Needs the previous report, so it comes before the overwrite.
  const auto notice = output_notice(last_report_, report);
  last_report_ = report;
  if (listener_.report_changed) {
    listener_.report_changed(report, notice);
  }
}

void SoundOutput::report_failure(const std::string& text) {
  // Retries come four times a second and would repeat the same line. Only repeats in a row are
  // dropped: A, A, B, A prints A, B, A.
  if (text != last_failure_) {
    std::fprintf(stderr, "trevalo: %s\n", text.c_str());
    last_failure_ = text;
  }
}

} // namespace trevalo::gtk
