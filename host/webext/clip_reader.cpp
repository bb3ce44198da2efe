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
#include "core/origin.hpp"
#include "decode/audio_decoder.hpp"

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
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

using namespace trevalo;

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

WebKitWebExtension* the_extension = nullptr;

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

// A clip the page keeps open to read piece by piece; the descriptor closes with the last holder
// (the table of open clips, or a read still under way).
struct OpenClip {
  int fd;
  gsize size;
  // Set when the page closes the clip: a decode of it still under way stops.
  std::atomic<bool> closed{false};
  explicit OpenClip(int descriptor, gsize bytes) : fd(descriptor), size(bytes) {}
  OpenClip(const OpenClip&) = delete;
  OpenClip& operator=(const OpenClip&) = delete;
  ~OpenClip() { ::close(fd); }
};

std::map<guint64, std::shared_ptr<OpenClip>> open_clips;
guint64 last_clip_id = 0;
// Decoded clips waiting for the page to fill its AudioBuffer with them (or to let them go).
std::map<guint64, std::shared_ptr<DecodedAudio>> decoded_clips;
guint64 last_decoded_id = 0;

// Stops the decodes of every open clip and forgets the clips and what was decoded of them.
void forget_clips() {
  for (const auto& entry : open_clips) {
    entry.second->closed = true;
  }
  open_clips.clear();
  decoded_clips.clear();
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
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  // What the promise resolves with: the typed array read into, or the opened clip's description.
  JSCValue* answer = nullptr;
  // The page's array a piece is read into, held until the read ends.
  JSCValue* into = nullptr;
  // Open the clip for piecewise reads rather than read it whole.
  bool piecewise = false;
  int fd = -1;
  std::shared_ptr<OpenClip> clip;
  guint8* data = nullptr;
  gsize size = 0;
  gsize offset = 0;
  int error = 0;
  // A decode: the rate asked for, then what the decoder made of the clip.
  int sample_rate = 0;
  std::optional<Result<DecodedAudio>> decoded;
  // A fill: the decoded clip and the page's channel arrays (held until the fill ends), with
  // their samples.
  std::shared_ptr<DecodedAudio> samples;
  std::vector<JSCValue*> outputs;
  std::vector<std::span<float>> channels;

  ClipRead() = default;
  ClipRead(const ClipRead&) = delete;
  ClipRead& operator=(const ClipRead&) = delete;
  ~ClipRead() {
    if (fd >= 0) {
      ::close(fd);
    }
    for (JSCValue* value : {resolve, reject, answer, into}) {
      if (value != nullptr) {
        g_object_unref(value);
      }
    }
    for (JSCValue* value : outputs) {
      g_object_unref(value);
    }
  }
};

std::deque<ClipRead*> waiting;
std::size_t running = 0;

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

void settle(ClipRead* read, const std::string& error) {
  JSCValue* result = nullptr;
  if (error.empty()) {
    result = jsc_value_function_call(read->resolve, JSC_TYPE_VALUE, read->answer, G_TYPE_NONE);
  } else {
    result = jsc_value_function_call(read->reject, G_TYPE_STRING, error.c_str(), G_TYPE_NONE);
  }
  if (result != nullptr) {
    g_object_unref(result);
  }
  delete read;
}

// Reads `size` bytes at `offset` of `fd` into `data`: 0, or the error number. The file may not
// end before: one that shrank since it was opened holds less than promised.
int read_fully(int fd, guint8* data, gsize size, gsize offset) {
  gsize done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return EIO;
    }
    done += static_cast<gsize>(n);
  }
  return 0;
}

// On a worker thread: the page's main thread stays free for key presses while the bytes (and
// the page faults of their fresh memory) come in.
void read_on_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancel*/) {
  auto* read = static_cast<ClipRead*>(data);
  read->error =
      read_fully(read->clip ? read->clip->fd : read->fd, read->data, read->size, read->offset);
  g_task_return_boolean(task, TRUE);
}

void run_on_worker(ClipRead* read, GAsyncReadyCallback done) {
  GTask* task = g_task_new(nullptr, nullptr, done, read);
  g_task_set_task_data(task, read, nullptr);
  g_task_run_in_thread(task, read_on_worker);
  g_object_unref(task);
}

void on_read_done(GObject* /*source*/, GAsyncResult* /*result*/, gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  --running;
  settle(read, read->error == 0 ? std::string() : os_error_text(read->error));
  start_next_reads();
}

// On the page's main thread: the typed array is made here, where JavaScriptCore lives; only the
// filling happens elsewhere. The array is held (and so kept alive) until the read settles.
void start_read(ClipRead* read) {
  struct stat info {};
  if (::fstat(read->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    settle(read, os_error_text(errno != 0 ? errno : EINVAL));
    return;
  }
  read->size = static_cast<gsize>(info.st_size);
  JSCContext* context = jsc_value_get_context(read->resolve);
  read->answer = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, read->size);
  if (JSCException* exception = jsc_context_get_exception(context); exception != nullptr) {
    const std::string message = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
    settle(read, message);
    return;
  }
  if (read->answer == nullptr || jsc_value_is_typed_array(read->answer) == FALSE) {
    settle(read, os_error_text(ENOMEM));
    return;
  }
  gsize length = 0;
  read->data = static_cast<guint8*>(jsc_value_typed_array_get_data(read->answer, &length));
  if (read->size == 0) {
    settle(read, {});
    return;
  }
  if (read->data == nullptr || length != read->size) {
    settle(read, os_error_text(ENOMEM));
    return;
  }
  advise_huge_pages(read->data, read->size);
  ++running;
  run_on_worker(read, on_read_done);
}

void start_next_reads() {
  while (running < parallel_reads && !waiting.empty()) {
    ClipRead* read = waiting.front();
    waiting.pop_front();
    start_read(read);
  }
}

// Keeps a received clip open for piecewise reads; the page learns its id and size.
void keep_open(ClipRead* read) {
  struct stat info {};
  if (::fstat(read->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    settle(read, os_error_text(errno != 0 ? errno : EINVAL));
    return;
  }
  const guint64 id = ++last_clip_id;
  open_clips.emplace(id, std::make_shared<OpenClip>(read->fd, static_cast<gsize>(info.st_size)));
  read->fd = -1;
  JSCContext* context = jsc_value_get_context(read->resolve);
  read->answer = jsc_value_new_object(context, nullptr, nullptr);
  for (const auto& [name, number] : {std::pair{"id", static_cast<double>(id)},
                                     std::pair{"size", static_cast<double>(info.st_size)}}) {
    JSCValue* value = jsc_value_new_number(context, number);
    jsc_value_object_set_property(read->answer, name, value);
    g_object_unref(value);
  }
  settle(read, {});
}

void on_host_reply(GObject* page, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  if (reply == nullptr) {
    settle(read, std::string("the host did not answer: ") +
                     (error != nullptr ? error->message : "unknown error"));
    g_clear_error(&error);
    return;
  }
  const std::string name = webkit_user_message_get_name(reply);
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (name == clip_messages::clip && fds != nullptr && g_unix_fd_list_get_length(fds) == 1) {
    read->fd = g_unix_fd_list_get(fds, 0, &error);
    if (read->fd < 0) {
      settle(read, std::string("the clip could not be received: ") + error->message);
      g_clear_error(&error);
    } else if (read->piecewise) {
      keep_open(read);
    } else {
      waiting.push_back(read);
      start_next_reads();
    }
  } else if (name == clip_messages::error && parameters != nullptr &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) != FALSE) {
    settle(read, g_variant_get_string(parameters, nullptr));
  } else {
    settle(read, "the host answered the clip reader with " + name);
  }
  g_object_unref(reply);
}

struct PromiseStart {
  ClipRead* read;
};

void take_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* read = static_cast<PromiseStart*>(data)->read;
  read->resolve = JSC_VALUE(g_object_ref(resolve));
  read->reject = JSC_VALUE(g_object_ref(reject));
}

// A new call's promise and its record; null (and the promise rejected or settled) if the
// promise could not be made.
ClipRead* start_call(JSCContext* context, JSCValue** promise) {
  auto* read = new ClipRead();
  PromiseStart start{read};
  *promise = jsc_value_new_promise(context, take_settlers, &start);
  if (read->resolve == nullptr) {
    delete read;
    return nullptr;
  }
  return read;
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
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, caller->page_id);
  if (page == nullptr) {
    settle(read, "the page is gone");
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
  settle(read, read->error == 0 ? std::string() : os_error_text(read->error));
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
  const auto key = whole_number(id);
  const auto found = key ? open_clips.find(*key) : open_clips.end();
  if (found == open_clips.end()) {
    settle(read, "the clip is not open");
    return promise;
  }
  if (jsc_value_is_typed_array(into) == FALSE ||
      jsc_value_typed_array_get_type(into) != JSC_TYPED_ARRAY_UINT8) {
    settle(read, "a clip is read into a Uint8Array");
    return promise;
  }
  read->clip = found->second;
  gsize length = 0;
  read->data = static_cast<guint8*>(jsc_value_typed_array_get_data(into, &length));
  const auto offset = whole_number(at);
  if (!offset || *offset > read->clip->size || length > read->clip->size - *offset) {
    settle(read, "the range lies outside the clip");
    return promise;
  }
  read->offset = *offset;
  read->size = length;
  read->into = JSC_VALUE(g_object_ref(into));
  read->answer = JSC_VALUE(g_object_ref(into));
  if (length == 0) {
    settle(read, {});
    return promise;
  }
  run_on_worker(read, on_range_done);
  return promise;
}

// `close(id)`: the page is done with the clip. Reads still under way finish first.
void close_clip(double id, gpointer /*data*/) {
  if (const auto key = whole_number(id)) {
    if (const auto found = open_clips.find(*key); found != open_clips.end()) {
      found->second->closed = true;
      open_clips.erase(found);
    }
  }
}

std::deque<ClipRead*> waiting_decodes;
std::size_t running_decodes = 0;

void start_next_decodes();

// On the page's main thread, once a decode thread is done: the decoded clip is kept under a new
// id, which the page learns with the clip's shape.
gboolean on_decode_done(gpointer data) {
  auto* read = static_cast<ClipRead*>(data);
  --running_decodes;
  if (auto* failure = std::get_if<Error>(&*read->decoded)) {
    settle(read, failure->text);
  } else {
    auto samples =
        std::make_shared<DecodedAudio>(std::move(std::get<DecodedAudio>(*read->decoded)));
    read->decoded.reset();
    const guint64 id = ++last_decoded_id;
    JSCContext* context = jsc_value_get_context(read->resolve);
    read->answer = jsc_value_new_object(context, nullptr, nullptr);
    for (const auto& [name, number] :
         {std::pair{"id", static_cast<double>(id)},
          std::pair{"channels", static_cast<double>(samples->channels())},
          std::pair{"frames", static_cast<double>(samples->frames())},
          std::pair{"sampleRate", static_cast<double>(samples->sample_rate())}}) {
      JSCValue* value = jsc_value_new_number(context, number);
      jsc_value_object_set_property(read->answer, name, value);
      g_object_unref(value);
    }
    decoded_clips.emplace(id, std::move(samples));
    settle(read, {});
  }
  start_next_decodes();
  return G_SOURCE_REMOVE;
}

// A thread of its own per decode, at a lower priority than the rest of the process, so that a
// long decode never holds up a key press or the audio thread. It ends with its decode.
void decode_on_thread(ClipRead* read) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), decode_niceness);
  read->decoded = decode_audio(read->clip->fd, read->sample_rate, read->clip->closed);
  g_idle_add(on_decode_done, read);
}

void start_next_decodes() {
  while (running_decodes < parallel_decodes && !waiting_decodes.empty()) {
    ClipRead* read = waiting_decodes.front();
    waiting_decodes.pop_front();
    if (read->clip->closed) {
      settle(read, "the clip is closed");
      continue;
    }
    try {
      std::thread(decode_on_thread, read).detach();
      ++running_decodes;
    } catch (const std::system_error& error) {
      settle(read, error.what());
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
  const auto key = whole_number(id);
  const auto found = key ? open_clips.find(*key) : open_clips.end();
  const auto sample_rate = whole_number(rate);
  if (found == open_clips.end()) {
    settle(read, "the clip is not open");
  } else if (!sample_rate || *sample_rate > 1000000) {
    settle(read, "no sample rate to decode at");
  } else {
    read->clip = found->second;
    read->sample_rate = static_cast<int>(*sample_rate);
    waiting_decodes.push_back(read);
    start_next_decodes();
  }
  return promise;
}

gboolean on_fill_done(gpointer data) {
  settle(static_cast<ClipRead*>(data), {});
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
std::vector<JSCValue*> channel_arrays(JSCValue* arrays, const DecodedAudio& samples) {
  std::vector<JSCValue*> found;
  for (int c = 0; c < samples.channels(); ++c) {
    JSCValue* array = jsc_value_object_get_property_at_index(arrays, static_cast<guint>(c));
    found.push_back(array);
    if (array == nullptr || jsc_value_is_typed_array(array) == FALSE ||
        jsc_value_typed_array_get_type(array) != JSC_TYPED_ARRAY_FLOAT32 ||
        jsc_value_typed_array_get_length(array) != samples.frames()) {
      for (JSCValue* value : found) {
        if (value != nullptr) {
          g_object_unref(value);
        }
      }
      return {};
    }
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
  const auto key = whole_number(id);
  const auto found = key ? decoded_clips.find(*key) : decoded_clips.end();
  if (found == decoded_clips.end()) {
    settle(read, "the decoded clip is gone");
    return promise;
  }
  read->samples = found->second;
  decoded_clips.erase(found);
  read->outputs = channel_arrays(arrays, *read->samples);
  if (read->outputs.empty()) {
    settle(read, "a decoded clip fills one Float32Array of its length per channel");
    return promise;
  }
  for (JSCValue* array : read->outputs) {
    gsize length = 0;
    auto* data = static_cast<float*>(jsc_value_typed_array_get_data(array, &length));
    read->channels.emplace_back(data, length);
  }
  read->answer = jsc_value_new_undefined(jsc_value_get_context(read->resolve));
  try {
    std::thread(fill_on_thread, read).detach();
  } catch (const std::system_error& error) {
    settle(read, error.what());
  }
  return promise;
}

// `release(id)`: the page does not want the decoded clip `id` after all.
void release_decoded(double id, gpointer /*data*/) {
  if (const auto key = whole_number(id)) {
    decoded_clips.erase(*key);
  }
}

JSCValue* new_reader_function(JSCContext* context, guint64 page_id, bool piecewise) {
  auto* caller = g_new(Caller, 1);
  *caller = Caller{page_id, piecewise};
  return jsc_value_new_function(context, piecewise ? "open" : "readClip", G_CALLBACK(read_clip),
                                caller, g_free, JSC_TYPE_VALUE, 1, G_TYPE_STRING);
}

// Sets `object[name]` to `member`, giving up the caller's reference to it.
void set_member(JSCValue* object, const char* name, JSCValue* member) {
  jsc_value_object_set_property(object, name, member);
  g_object_unref(member);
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
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  const guint64 page_id = webkit_web_page_get_id(page);
  JSCValue* function = new_reader_function(context, page_id, false);
  set_member(function, "open", new_reader_function(context, page_id, true));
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
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, reader_global, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
