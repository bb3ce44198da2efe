// The clip reader: a WebKit web process extension that gives the app's own page one function,
// which asks the host for a clip and reads the descriptor it answers with into a typed array.
// The bytes never pass through the host's main loop or WebKit's resource loading, which moves
// responses in small chunks; the page receives one Uint8Array of the file's exact size.
// The function's `open` member asks for the clip the same way but keeps it open, to be read
// piece by piece into arrays the page brings (`range`) until the page closes it (`close`).
// `prepare` readies a large array the page is about to fill with a clip's samples.
// `decode` decodes an open compressed clip on a thread of its own at the page's rate, and `fill`
// moves the decoded samples into the AudioBuffer channels the page made for them.
#include "clip_messages.hpp"
#include "core/file_descriptor.hpp"
#include "core/origin.hpp"
#include "core/os_error.hpp"
#include "decode/audio_decoder.hpp"
#include "gtk/glib_holders.hpp"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <deque>
#include <gio/gunixfdlist.h>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

using namespace trevalo;
using trevalo::gtk::GRef;
using JSValue = GRef<JSCValue>;

// The global through which the bridge script picks the function up (and removes it again).
constexpr const char* reader_global = "__trevaloClipReader";
// Reads that may hold their clip's bytes at the same time; more loads wait their turn, so a
// board restoring many large clips holds only a few of them in flight.
constexpr std::size_t parallel_reads = 2;
// Decodes that run at the same time, each on a thread of its own: one per core of a small
// machine. More wait their turn.
constexpr std::size_t parallel_decodes = 2;
// How much a decode thread yields to the rest of the process (the page's thread that handles
// keys, the audio thread): its nice value.
constexpr int decode_niceness = 10;

// A clip the page keeps open to read piece by piece; the descriptor closes with the last holder
// (the table of open clips, or a read still under way).
struct OpenClip {
  FileDescriptor fd;
  gsize size;
  // Set when the page closes the clip: a decode of it still under way stops.
  std::atomic<bool> closed{false};
  OpenClip(FileDescriptor descriptor, gsize bytes) : fd(std::move(descriptor)), size(bytes) {}
};

struct ClipRead;

// Everything the reader keeps between calls. The web process runs one extension instance, and
// every member is touched on the page's main thread only.
struct ReaderState {
  WebKitWebExtension* extension = nullptr;
  std::map<guint64, std::shared_ptr<OpenClip>> open_clips;
  guint64 last_clip_id = 0;
  // Decoded clips waiting for the page to fill its AudioBuffer with them (or to let them go).
  std::map<guint64, std::shared_ptr<DecodedAudio>> decoded_clips;
  guint64 last_decoded_id = 0;
  // Whole reads waiting for their turn, and how many are under way.
  std::deque<ClipRead*> waiting_reads;
  std::size_t running_reads = 0;
  // Decodes waiting for their turn, and how many are under way.
  std::deque<ClipRead*> waiting_decodes;
  std::size_t running_decodes = 0;
};

ReaderState& reader() {
  static ReaderState state;
  return state;
}

// Stops the decodes of every open clip and forgets the clips and what was decoded of them.
void forget_clips() {
  for (const auto& entry : reader().open_clips) {
    entry.second->closed = true;
  }
  reader().open_clips.clear();
  reader().decoded_clips.clear();
}

// A whole number the page gave, as a count of bytes or an id; nullopt for anything else.
std::optional<guint64> whole_number(double value) {
  // 2^53: beyond it doubles skip whole numbers.
  if (!(value >= 0 && value <= 9007199254740992.0) || std::floor(value) != value) {
    return std::nullopt;
  }
  return static_cast<guint64>(value);
}

// One call of the page's functions, from the call until its promise settles.
struct ClipRead {
  JSValue resolve;
  JSValue reject;
  // What the promise resolves with: the typed array read into, or the opened clip's description.
  JSValue answer;
  // The page's array a piece is read into, held until the read ends.
  JSValue into;
  // Open the clip for piecewise reads rather than read it whole.
  bool piecewise = false;
  FileDescriptor fd;
  std::shared_ptr<OpenClip> clip;
  guint8* data = nullptr;
  gsize size = 0;
  gsize offset = 0;
  // What a worker's read came to.
  Result<std::monostate> outcome = std::monostate{};
  // A decode: the rate asked for, then what the decoder made of the clip.
  int sample_rate = 0;
  std::optional<Result<DecodedAudio>> decoded;
  // A fill: the decoded clip and the page's channel arrays (held until the fill ends), with
  // their samples.
  std::shared_ptr<DecodedAudio> samples;
  std::vector<JSValue> outputs;
  std::vector<std::span<float>> channels;
};

void start_next_reads();

// Asks the kernel to back the `size` bytes at `data` with huge pages, before they are written
// from end to end. Every first write to a fresh 4 KiB page costs a fault, and on a virtual
// machine a costly one: a five-minute stereo clip's samples fill 106 MB, which takes several
// hundred ms in small pages and markedly less in 2 MiB ones. Only advice, and only for the
// whole 2 MiB blocks inside the range: the contents do not change. Answers whether the kernel
// took it (a kernel built without huge pages refuses it).
bool advise_huge_pages(void* data, gsize size) {
  constexpr std::uintptr_t block = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + block - 1) & ~(block - 1);
  const std::uintptr_t end = (start + size) & ~(block - 1);
  if (data == nullptr || end <= first) {
    return false;
  }
  return ::madvise(static_cast<char*>(data) + (first - start), end - first, MADV_HUGEPAGE) == 0;
}

// `prepare(array)`: the page is about to fill the typed array `array` (an AudioBuffer's
// channel, say) from end to end; see advise_huge_pages.
bool prepare_array(JSCValue* array, gpointer /*data*/) {
  return jsc_value_is_typed_array(array) != FALSE &&
         advise_huge_pages(jsc_value_typed_array_get_data(array, nullptr),
                           jsc_value_typed_array_get_size(array));
}

// Resolves the call's promise with its answer, or rejects it with the error's text; the call is
// over either way.
void settle(ClipRead* read, const Result<std::monostate>& outcome) {
  const std::unique_ptr<ClipRead> done(read);
  JSValue result;
  if (const auto* error = failure_of(outcome)) {
    result = JSValue::adopt(jsc_value_function_call(read->reject.get(), G_TYPE_STRING,
                                                    error->text.c_str(), G_TYPE_NONE));
  } else {
    result = JSValue::adopt(jsc_value_function_call(read->resolve.get(), JSC_TYPE_VALUE,
                                                    read->answer.get(), G_TYPE_NONE));
  }
}

void resolve(ClipRead* read) {
  settle(read, std::monostate{});
}

void reject(ClipRead* read, std::string text) {
  settle(read, Error{std::move(text)});
}

void reject_with_os_error(ClipRead* read, int error_number) {
  reject(read, os_error_text(error_number));
}

// Reads `size` bytes at `offset` of `fd` into `data`. The file may not end before: one that
// shrank since it was opened holds less than promised.
Result<std::monostate> read_fully(int fd, guint8* data, gsize size, gsize offset) {
  gsize done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error{os_error_text(errno)};
    }
    if (n == 0) {
      return Error{os_error_text(EIO)};
    }
    done += static_cast<gsize>(n);
  }
  return std::monostate{};
}

// On a worker thread: the page's main thread stays free for key presses while the bytes (and
// the page faults of their fresh memory) come in.
void read_on_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancel*/) {
  auto* read = static_cast<ClipRead*>(data);
  read->outcome = read_fully(read->clip ? read->clip->fd.get() : read->fd.get(), read->data,
                             read->size, read->offset);
  g_task_return_boolean(task, TRUE);
}

void run_on_worker(ClipRead* read, GAsyncReadyCallback done) {
  const auto task = GRef<GTask>::adopt(g_task_new(nullptr, nullptr, done, read));
  g_task_set_task_data(task.get(), read, nullptr);
  g_task_run_in_thread(task.get(), read_on_worker);
}

void on_read_done(GObject* /*source*/, GAsyncResult* /*result*/, gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  --reader().running_reads;
  settle(read, read->outcome);
  start_next_reads();
}

// On the page's main thread: the typed array is made here, where JavaScriptCore lives; only the
// filling happens elsewhere. The array is held (and so kept alive) until the read settles.
void start_read(ClipRead* read) {
  struct stat info {};
  if (::fstat(read->fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    reject_with_os_error(read, errno != 0 ? errno : EINVAL);
    return;
  }
  read->size = static_cast<gsize>(info.st_size);
  JSCContext* context = jsc_value_get_context(read->resolve.get());
  read->answer =
      JSValue::adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, read->size));
  if (JSCException* exception = jsc_context_get_exception(context); exception != nullptr) {
    std::string message = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
    reject(read, std::move(message));
    return;
  }
  if (!read->answer || jsc_value_is_typed_array(read->answer.get()) == FALSE) {
    reject_with_os_error(read, ENOMEM);
    return;
  }
  gsize length = 0;
  read->data = static_cast<guint8*>(jsc_value_typed_array_get_data(read->answer.get(), &length));
  if (read->size == 0) {
    resolve(read);
    return;
  }
  if (read->data == nullptr || length != read->size) {
    reject_with_os_error(read, ENOMEM);
    return;
  }
  advise_huge_pages(read->data, read->size);
  ++reader().running_reads;
  run_on_worker(read, on_read_done);
}

void start_next_reads() {
  auto& state = reader();
  while (state.running_reads < parallel_reads && !state.waiting_reads.empty()) {
    ClipRead* read = state.waiting_reads.front();
    state.waiting_reads.pop_front();
    start_read(read);
  }
}

// A new object of the page with the given number members.
JSValue numbers_object(JSCContext* context,
                       std::initializer_list<std::pair<const char*, double>> members) {
  auto object = JSValue::adopt(jsc_value_new_object(context, nullptr, nullptr));
  for (const auto& [name, number] : members) {
    const auto value = JSValue::adopt(jsc_value_new_number(context, number));
    jsc_value_object_set_property(object.get(), name, value.get());
  }
  return object;
}

// Keeps a received clip open for piecewise reads; the page learns its id and size.
void keep_open(ClipRead* read) {
  struct stat info {};
  if (::fstat(read->fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    reject_with_os_error(read, errno != 0 ? errno : EINVAL);
    return;
  }
  const guint64 id = ++reader().last_clip_id;
  reader().open_clips.emplace(
      id, std::make_shared<OpenClip>(std::move(read->fd), static_cast<gsize>(info.st_size)));
  read->answer = numbers_object(
      jsc_value_get_context(read->resolve.get()),
      {{"id", static_cast<double>(id)}, {"size", static_cast<double>(info.st_size)}});
  resolve(read);
}

void on_host_reply(GObject* page, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  GError* raw_error = nullptr;
  const auto reply = GRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &raw_error));
  const gtk::GErrorPtr error(raw_error);
  if (!reply) {
    reject(read, "the host did not answer: " + gtk::error_text(error.get()));
    return;
  }
  const std::string name = webkit_user_message_get_name(reply.get());
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get());
  if (name == clip_messages::clip && fds != nullptr && g_unix_fd_list_get_length(fds) == 1) {
    GError* raw_fd_error = nullptr;
    read->fd = FileDescriptor(g_unix_fd_list_get(fds, 0, &raw_fd_error));
    const gtk::GErrorPtr fd_error(raw_fd_error);
    if (read->fd.get() < 0) {
      reject(read, "the clip could not be received: " + gtk::error_text(fd_error.get()));
    } else if (read->piecewise) {
      keep_open(read);
    } else {
      reader().waiting_reads.push_back(read);
      start_next_reads();
    }
  } else if (name == clip_messages::error && parameters != nullptr &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) != FALSE) {
    reject(read, g_variant_get_string(parameters, nullptr));
  } else {
    reject(read, "the host answered the clip reader with " + name);
  }
}

struct PromiseStart {
  ClipRead* read;
};

void take_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* read = static_cast<PromiseStart*>(data)->read;
  read->resolve = JSValue::ref(resolve);
  read->reject = JSValue::ref(reject);
}

// A new call's promise and its record; null (and the promise rejected or settled) if the
// promise could not be made.
ClipRead* start_call(JSCContext* context, JSCValue** promise) {
  auto read = std::make_unique<ClipRead>();
  PromiseStart start{read.get()};
  *promise = jsc_value_new_promise(context, take_settlers, &start);
  if (!read->resolve) {
    return nullptr;
  }
  return read.release();
}

// Which page a function serves, and whether it opens clips or reads them whole.
struct Caller {
  guint64 page_id;
  bool piecewise;
};

// The page's function (and its `open`): `read_audio_file` with its arguments as JSON text;
// answers a promise of the file's bytes (of the open clip's { id, size } for `open`), or of
// the error text.
JSCValue* read_clip(const char* arguments_json, gpointer data) {
  const auto* caller = static_cast<Caller*>(data);
  JSCValue* promise = nullptr;
  ClipRead* read = start_call(jsc_context_get_current(), &promise);
  if (read == nullptr) {
    return promise;
  }
  read->piecewise = caller->piecewise;
  WebKitWebPage* page = webkit_web_extension_get_page(reader().extension, caller->page_id);
  if (page == nullptr) {
    reject(read, "the page is gone");
    return promise;
  }
  WebKitUserMessage* message = webkit_user_message_new(
      clip_messages::invoke, g_variant_new("(ss)", "read_audio_file",
                                           arguments_json != nullptr ? arguments_json : "null"));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_host_reply, read);
  return promise;
}

void on_range_done(GObject* /*source*/, GAsyncResult* /*result*/, gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  settle(read, read->outcome);
}

// `range(id, at, into)`: fills the Uint8Array `into` with the open clip's bytes from `at`;
// answers a promise of `into`, or of the error text. The page must leave `into` alone (and
// never transfer its buffer) until the promise settles: the bytes are written into it from a
// worker thread.
JSCValue* read_range(double id, double at, JSCValue* into, gpointer /*data*/) {
  JSCValue* promise = nullptr;
  ClipRead* read = start_call(jsc_context_get_current(), &promise);
  if (read == nullptr) {
    return promise;
  }
  const auto& clips = reader().open_clips;
  const auto key = whole_number(id);
  const auto found = key ? clips.find(*key) : clips.end();
  if (found == clips.end()) {
    reject(read, "the clip is not open");
    return promise;
  }
  if (jsc_value_is_typed_array(into) == FALSE ||
      jsc_value_typed_array_get_type(into) != JSC_TYPED_ARRAY_UINT8) {
    reject(read, "a clip is read into a Uint8Array");
    return promise;
  }
  read->clip = found->second;
  gsize length = 0;
  read->data = static_cast<guint8*>(jsc_value_typed_array_get_data(into, &length));
  const auto offset = whole_number(at);
  if (!offset || *offset > read->clip->size || length > read->clip->size - *offset) {
    reject(read, "the range lies outside the clip");
    return promise;
  }
  read->offset = *offset;
  read->size = length;
  read->into = JSValue::ref(into);
  read->answer = JSValue::ref(into);
  if (length == 0) {
    resolve(read);
    return promise;
  }
  run_on_worker(read, on_range_done);
  return promise;
}

// `close(id)`: the page is done with the clip. Reads still under way finish first.
void close_clip(double id, gpointer /*data*/) {
  if (const auto key = whole_number(id)) {
    auto& clips = reader().open_clips;
    if (const auto found = clips.find(*key); found != clips.end()) {
      found->second->closed = true;
      clips.erase(found);
    }
  }
}

void start_next_decodes();

// On the page's main thread, once a decode thread is done: the decoded clip is kept under a new
// id, which the page learns with the clip's shape.
gboolean on_decode_done(gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  --reader().running_decodes;
  if (const auto* failure = failure_of(*read->decoded)) {
    reject(read, failure->text);
  } else {
    auto samples =
        std::make_shared<DecodedAudio>(std::move(std::get<DecodedAudio>(*read->decoded)));
    read->decoded.reset();
    const guint64 id = ++reader().last_decoded_id;
    read->answer = numbers_object(jsc_value_get_context(read->resolve.get()),
                                  {{"id", static_cast<double>(id)},
                                   {"channels", static_cast<double>(samples->channels())},
                                   {"frames", static_cast<double>(samples->frames())},
                                   {"sampleRate", static_cast<double>(samples->sample_rate())}});
    reader().decoded_clips.emplace(id, std::move(samples));
    resolve(read);
  }
  start_next_decodes();
  return G_SOURCE_REMOVE;
}

// A thread of its own per decode, at a lower priority than the rest of the process, so that a
// long decode never holds up a key press or the audio thread. It ends with its decode.
void decode_on_thread(ClipRead* read) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), decode_niceness);
  read->decoded = decode_audio(read->clip->fd.get(), read->sample_rate, read->clip->closed);
  g_idle_add(on_decode_done, read);
}

void start_next_decodes() {
  auto& state = reader();
  while (state.running_decodes < parallel_decodes && !state.waiting_decodes.empty()) {
    ClipRead* read = state.waiting_decodes.front();
    state.waiting_decodes.pop_front();
    if (read->clip->closed) {
      reject(read, "the clip is closed");
      continue;
    }
    try {
      std::thread(decode_on_thread, read).detach();
      ++state.running_decodes;
    } catch (const std::system_error& error) {
      reject(read, error.what());
    }
  }
}

// `decode(id, sampleRate)`: decodes the open clip `id` at `sampleRate` on a thread of its own;
// answers a promise of { id, channels, frames, sampleRate } (the id for `fill` or `release`),
// or of the error text of a clip the decoder does not take.
JSCValue* decode_clip(double id, double rate, gpointer /*data*/) {
  JSCValue* promise = nullptr;
  ClipRead* read = start_call(jsc_context_get_current(), &promise);
  if (read == nullptr) {
    return promise;
  }
  const auto& clips = reader().open_clips;
  const auto key = whole_number(id);
  const auto found = key ? clips.find(*key) : clips.end();
  const auto sample_rate = whole_number(rate);
  if (found == clips.end()) {
    reject(read, "the clip is not open");
  } else if (!sample_rate || *sample_rate > 1000000) {
    reject(read, "no sample rate to decode at");
  } else {
    read->clip = found->second;
    read->sample_rate = static_cast<int>(*sample_rate);
    reader().waiting_decodes.push_back(read);
    start_next_decodes();
  }
  return promise;
}

gboolean on_fill_done(gpointer data) {
  resolve(static_cast<ClipRead*>(data));
  return G_SOURCE_REMOVE;
}

// Like a decode, the copy has a thread of its own at a lower priority: it writes (and so first
// faults in) a whole AudioBuffer, a hundred MB for a long clip.
void fill_on_thread(ClipRead* read) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), decode_niceness);
  read->samples->move_into(read->channels);
  g_idle_add(on_fill_done, read);
}

// The page's Float32Arrays in `arrays`, one per channel of `samples`, each exactly as long as
// the clip; empty if they are not.
std::vector<JSValue> channel_arrays(JSCValue* arrays, const DecodedAudio& samples) {
  std::vector<JSValue> found;
  for (int c = 0; c < samples.channels(); ++c) {
    auto array =
        JSValue::adopt(jsc_value_object_get_property_at_index(arrays, static_cast<guint>(c)));
    if (!array || jsc_value_is_typed_array(array.get()) == FALSE ||
        jsc_value_typed_array_get_type(array.get()) != JSC_TYPED_ARRAY_FLOAT32 ||
        jsc_value_typed_array_get_length(array.get()) != samples.frames()) {
      return {};
    }
    found.push_back(std::move(array));
  }
  return found;
}

// `fill(id, arrays)`: moves the decoded clip `id` into `arrays`, one Float32Array per channel
// (an AudioBuffer's channels), on a worker thread; answers a promise that settles when they are
// full. The decoded clip is gone afterwards. The page must leave the arrays alone until then.
JSCValue* fill_channels(double id, JSCValue* arrays, gpointer /*data*/) {
  JSCValue* promise = nullptr;
  ClipRead* read = start_call(jsc_context_get_current(), &promise);
  if (read == nullptr) {
    return promise;
  }
  auto& decoded = reader().decoded_clips;
  const auto key = whole_number(id);
  const auto found = key ? decoded.find(*key) : decoded.end();
  if (found == decoded.end()) {
    reject(read, "the decoded clip is gone");
    return promise;
  }
  read->samples = found->second;
  decoded.erase(found);
  read->outputs = channel_arrays(arrays, *read->samples);
  if (read->outputs.empty()) {
    reject(read, "a decoded clip fills one Float32Array of its length per channel");
    return promise;
  }
  for (const auto& array : read->outputs) {
    gsize length = 0;
    auto* data = static_cast<float*>(jsc_value_typed_array_get_data(array.get(), &length));
    read->channels.emplace_back(data, length);
  }
  read->answer =
      JSValue::adopt(jsc_value_new_undefined(jsc_value_get_context(read->resolve.get())));
  try {
    std::thread(fill_on_thread, read).detach();
  } catch (const std::system_error& error) {
    reject(read, error.what());
  }
  return promise;
}

// `release(id)`: the page does not want the decoded clip `id` after all.
void release_decoded(double id, gpointer /*data*/) {
  if (const auto key = whole_number(id)) {
    reader().decoded_clips.erase(*key);
  }
}

JSValue new_reader_function(JSCContext* context, guint64 page_id, bool piecewise) {
  auto* caller = g_new(Caller, 1);
  *caller = Caller{page_id, piecewise};
  return JSValue::adopt(jsc_value_new_function(context, piecewise ? "open" : "readClip",
                                               G_CALLBACK(read_clip), caller, g_free,
                                               JSC_TYPE_VALUE, 1, G_TYPE_STRING));
}

// Sets `object[name]` to `member`, a value just made, whose reference it gives up.
void set_member(const JSValue& object, const char* name, JSCValue* member) {
  const auto owned = JSValue::adopt(member);
  jsc_value_object_set_property(object.get(), name, owned.get());
}

// Every new document of the app's own origin in a page's main frame gets the function; frames
// of other origins, and sub-frames, never see it. Clips the previous document left open close.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*data*/) {
  if (webkit_frame_is_main_frame(frame) == FALSE) {
    return;
  }
  forget_clips();
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !is_app_url(uri)) {
    return;
  }
  const auto owned_context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  JSCContext* context = owned_context.get();
  const guint64 page_id = webkit_web_page_get_id(page);
  const JSValue function = new_reader_function(context, page_id, false);
  jsc_value_object_set_property(function.get(), "open",
                                new_reader_function(context, page_id, true).get());
  set_member(function, "range",
             jsc_value_new_function(context, "range", G_CALLBACK(read_range), nullptr, nullptr,
                                    JSC_TYPE_VALUE, 3, G_TYPE_DOUBLE, G_TYPE_DOUBLE,
                                    JSC_TYPE_VALUE));
  set_member(function, "close",
             jsc_value_new_function(context, "close", G_CALLBACK(close_clip), nullptr, nullptr,
                                    G_TYPE_NONE, 1, G_TYPE_DOUBLE));
  set_member(function, "decode",
             jsc_value_new_function(context, "decode", G_CALLBACK(decode_clip), nullptr, nullptr,
                                    JSC_TYPE_VALUE, 2, G_TYPE_DOUBLE, G_TYPE_DOUBLE));
  set_member(function, "fill",
             jsc_value_new_function(context, "fill", G_CALLBACK(fill_channels), nullptr, nullptr,
                                    JSC_TYPE_VALUE, 2, G_TYPE_DOUBLE, JSC_TYPE_VALUE));
  set_member(function, "release",
             jsc_value_new_function(context, "release", G_CALLBACK(release_decoded), nullptr,
                                    nullptr, G_TYPE_NONE, 1, G_TYPE_DOUBLE));
  set_member(function, "prepare",
             jsc_value_new_function(context, "prepare", G_CALLBACK(prepare_array), nullptr, nullptr,
                                    G_TYPE_BOOLEAN, 1, JSC_TYPE_VALUE));
  const auto global = JSValue::adopt(jsc_context_get_global_object(context));
  jsc_value_object_define_property_data(global.get(), reader_global,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  reader().extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
