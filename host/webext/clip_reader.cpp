// The clip reader: a WebKit web process extension that gives the app's own page one object,
// whose `open` asks the host for a clip and keeps the descriptor it answers with open, to be
// read piece by piece into arrays the page brings (`range`) until the page closes it (`close`).
// The bytes never pass through the host's main loop or WebKit's resource loading, which moves
// responses in small chunks.
// `prepare` readies a large array the page is about to fill with a clip's samples.
// `decode` decodes an open compressed clip at the page's rate, and `fill` moves the decoded
// samples into the AudioBuffer channels the page made for them.
//
// Every call answers a promise and runs under one model: its record (a ClipCall) has one owner
// at a time, its work runs on a bounded pool, and it settles in `finish` alone. What a call does
// belongs to the document that made it: a new document (or the page's end) cancels the work
// still under way and drops its results, so none of them lands in the next document's tables.
#include "clip_messages.hpp"
#include "core/clip_limits.hpp"
#include "core/file_descriptor.hpp"
#include "core/origin.hpp"
#include "core/os_error.hpp"
#include "core/page_scopes.hpp"
#include "decode/audio_decoder.hpp"
#include "gtk/glib_holders.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <memory>
#include <span>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

using namespace trevalo;
using trevalo::gtk::GRef;
using JSValue = GRef<JSCValue>;

// The global through which the bridge script picks the reader up (and removes it again).
constexpr const char* reader_global = "__trevaloClipReader";
// Pieces of clips read at the same time; more wait their turn. A board restoring several WAVs
// reads a piece or two of each at once.
constexpr gint read_workers = 4;
// Decodes that run at the same time: one per core of a small machine. More wait their turn.
constexpr gint decode_workers = 2;
// Copies of decoded clips into the page's buffers that run at the same time. Apart from the
// decodes, so that a clip decoded never waits for two others to decode before it reaches the page.
constexpr gint fill_workers = 2;
// How much decodes and fills yield to the rest of the process (the page's thread that handles
// keys, the audio thread): their threads' nice value.
constexpr int background_niceness = 10;
// A read of a piece checks this often whether the page still wants it.
constexpr gsize read_chunk = gsize{16} << 20;

// A clip the page keeps open to read piece by piece; the descriptor closes with the last holder
// (the document's table of open clips, or work still under way).
struct OpenClip {
  FileDescriptor fd;
  gsize size;
  // Set when the page closes the clip or leaves the document: a decode of it stops.
  std::atomic<bool> closed{false};
  OpenClip(FileDescriptor descriptor, gsize bytes) : fd(std::move(descriptor)), size(bytes) {}
};

// What the reader keeps for the document a page shows; it goes when the page shows another
// document or closes, and cancels the work begun for it as it goes.
struct PageScope {
  GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  Handles<std::shared_ptr<OpenClip>> open_clips;
  // Decoded clips waiting for the page to fill its AudioBuffer with them (or to let them go).
  Handles<std::shared_ptr<DecodedAudio>> decoded_clips;

  PageScope() = default;
  PageScope(const PageScope&) = delete;
  PageScope& operator=(const PageScope&) = delete;
  PageScope(PageScope&&) = delete;
  PageScope& operator=(PageScope&&) = delete;
  ~PageScope() {
    g_cancellable_cancel(cancellable.get());
    open_clips.for_each([](const std::shared_ptr<OpenClip>& clip) { clip->closed = true; });
  }
};

// Which document of which page a function serves: its calls belong to that document.
struct Caller {
  guint64 page;
  guint64 generation;
};

// One call of the page's functions, from the call until its promise settles. Every member is
// touched on the page's main thread, but `work` and `outcome`, which the worker running the call
// has to itself until it hands the call back.
struct ClipCall {
  Caller caller{};
  JSValue resolve;
  JSValue reject;
  // For `open`: the command's arguments as JSON text, for the host.
  std::string host_arguments;
  // Off the page's thread, with the document's cancellable: the call's work.
  std::function<Result<std::monostate>(GCancellable*)> work;
  // What the call came to so far.
  Result<std::monostate> outcome = std::monostate{};
  // For a call that came to no error, and only while its document is still shown: the value
  // the promise resolves with. Holds what the work writes into until then.
  std::function<Result<JSValue>(PageScope&, JSCContext*)> answer;
};

// A bounded pool of worker threads for one kind of work. Calls wait in its queue for a worker,
// each carried by a GTask that brings it back to the page's thread, cancelled with its document.
class WorkerPool {
public:
  WorkerPool(gint workers, int niceness) : workers_(workers), niceness_(niceness) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  WorkerPool(WorkerPool&&) = delete;
  WorkerPool& operator=(WorkerPool&&) = delete;
  ~WorkerPool() {
    if (pool_ != nullptr) {
      g_thread_pool_free(pool_, TRUE, FALSE);
    }
  }

  // Runs the call's work on a worker; the call comes back to `finish`.
  void run(std::unique_ptr<ClipCall> call, GCancellable* cancellable);

private:
  static void work_on(gpointer data, gpointer pool_data);

  gint workers_;
  int niceness_;
  GThreadPool* pool_ = nullptr;
};

// Everything the reader keeps between calls. The web process runs one extension instance, and
// every member is touched on the page's main thread only.
struct ReaderState {
  WebKitWebExtension* extension = nullptr;
  PageScopes<PageScope> pages;
  WorkerPool reads{read_workers, 0};
  WorkerPool decodes{decode_workers, background_niceness};
  WorkerPool fills{fill_workers, background_niceness};
};

ReaderState& reader() {
  static ReaderState state;
  return state;
}

// The one place a call settles: its promise resolves with its answer or is rejected with its
// error's text. A call whose document the page has left is dropped unsettled: that document's
// scripts are gone, and what the call brought goes with the call.
void finish(std::unique_ptr<ClipCall> call) {
  PageScope* scope = reader().pages.find(call->caller.page, call->caller.generation);
  if (scope == nullptr) {
    return;
  }
  JSCContext* context = jsc_value_get_context(call->resolve.get());
  Result<JSValue> answer = Error{};
  try {
    if (const auto* error = failure_of(call->outcome)) {
      answer = *error;
    } else if (call->answer) {
      answer = call->answer(*scope, context);
    } else {
      answer = JSValue::adopt(jsc_value_new_undefined(context));
    }
  } catch (const std::exception& error) {
    answer = Error{std::string("the clip reader failed: ") + error.what()};
  }
  JSValue settled;
  if (const auto* error = failure_of(answer)) {
    settled = JSValue::adopt(jsc_value_function_call(call->reject.get(), G_TYPE_STRING,
                                                     error->text.c_str(), G_TYPE_NONE));
  } else {
    settled = JSValue::adopt(jsc_value_function_call(call->resolve.get(), JSC_TYPE_VALUE,
                                                     std::get<JSValue>(answer).get(), G_TYPE_NONE));
  }
}

void on_work_done(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ClipCall> call(static_cast<ClipCall*>(data));
  GError* raw_error = nullptr;
  if (g_task_propagate_boolean(G_TASK(result), &raw_error) == FALSE) {
    const gtk::GErrorPtr error(raw_error);
    call->outcome = Error{gtk::error_text(error.get())};
  }
  finish(std::move(call));
}

void WorkerPool::run(std::unique_ptr<ClipCall> call, GCancellable* cancellable) {
  auto* task = g_task_new(nullptr, cancellable, on_work_done, call.get());
  g_task_set_task_data(task, call.release(), nullptr);
  if (pool_ == nullptr) {
    GError* raw_error = nullptr;
    // A pool whose threads lower their priority keeps them to itself, so that no other work
    // ever runs on a thread it lowered.
    pool_ = g_thread_pool_new(work_on, this, workers_, niceness_ != 0 ? TRUE : FALSE, &raw_error);
    const gtk::GErrorPtr error(raw_error);
    if (pool_ == nullptr) {
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "no worker threads: %s",
                              gtk::error_text(error.get()).c_str());
      g_object_unref(task);
      return;
    }
  }
  GError* raw_error = nullptr;
  // A task the pool takes is queued even when it could not add a thread for it: a worker that
  // is already running picks it up.
  g_thread_pool_push(pool_, task, &raw_error);
  const gtk::GErrorPtr error(raw_error);
  if (error) {
    std::fprintf(stderr, "trevalo: clip work waits for a worker: %s\n", error->message);
  }
}

void WorkerPool::work_on(gpointer data, gpointer pool_data) {
  const auto task = GRef<GTask>::adopt(static_cast<GTask*>(data));
  const auto* pool = static_cast<const WorkerPool*>(pool_data);
  if (pool->niceness_ != 0) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), pool->niceness_);
  }
  // Work queued for a document the page has left is not begun.
  if (g_task_return_error_if_cancelled(task.get()) != FALSE) {
    return;
  }
  auto* call = static_cast<ClipCall*>(g_task_get_task_data(task.get()));
  try {
    call->outcome = call->work(g_task_get_cancellable(task.get()));
  } catch (const std::exception& error) {
    call->outcome = Error{std::string("the clip reader failed: ") + error.what()};
  }
  g_task_return_boolean(task.get(), TRUE);
}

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

// Reads the piece `range` of `fd` into `data`. The file may not end before: one that shrank
// since it was opened holds less than promised. Stops when the page leaves the document.
Result<std::monostate> read_fully(int fd, guint8* data, ClipRange range, GCancellable* cancel) {
  gsize done = 0;
  while (done < range.length) {
    if (g_cancellable_is_cancelled(cancel) != FALSE) {
      return Error{"the page left the clip"};
    }
    const gsize want = std::min<gsize>(range.length - done, read_chunk);
    const ssize_t n = ::pread(fd, data + done, want, static_cast<off_t>(range.offset + done));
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

// Where a call goes once its arguments are checked.
enum class Next { answer, ask_host, read, decode, fill };

void ask_host(std::unique_ptr<ClipCall> call, const PageScope& scope);

void take_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* call = static_cast<ClipCall*>(data);
  call->resolve = JSValue::ref(resolve);
  call->reject = JSValue::ref(reject);
}

// A call of the page's functions: makes its promise, checks its arguments with `begin` in the
// scope of the caller's document (`begin` may set the call's work and answer), and sends the
// call on. Answers the promise.
JSCValue* call_reader(gpointer data,
                      const std::function<Result<Next>(PageScope&, ClipCall&)>& begin) {
  auto call = std::make_unique<ClipCall>();
  call->caller = *static_cast<const Caller*>(data);
  JSCValue* promise = jsc_value_new_promise(jsc_context_get_current(), take_settlers, call.get());
  if (!call->resolve) {
    return promise;
  }
  PageScope* scope = reader().pages.find(call->caller.page, call->caller.generation);
  if (scope == nullptr) {
    // A function of a document the page has left: nothing of the page waits for the answer.
    return promise;
  }
  Result<Next> next = Error{};
  try {
    next = begin(*scope, *call);
  } catch (const std::exception& error) {
    next = Error{std::string("the clip reader failed: ") + error.what()};
  }
  if (const auto* error = failure_of(next)) {
    call->outcome = *error;
    finish(std::move(call));
    return promise;
  }
  switch (std::get<Next>(next)) {
  case Next::answer:
    finish(std::move(call));
    break;
  case Next::ask_host:
    ask_host(std::move(call), *scope);
    break;
  case Next::read:
    reader().reads.run(std::move(call), scope->cancellable.get());
    break;
  case Next::decode:
    reader().decodes.run(std::move(call), scope->cancellable.get());
    break;
  case Next::fill:
    reader().fills.run(std::move(call), scope->cancellable.get());
    break;
  }
  return promise;
}

// The open clip the host's reply carries, or the error it gives instead.
Result<std::shared_ptr<OpenClip>> received_clip(GObject* page, GAsyncResult* result) {
  GError* raw_error = nullptr;
  const auto reply = GRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &raw_error));
  const gtk::GErrorPtr error(raw_error);
  if (!reply) {
    return Error{"the host did not answer: " + gtk::error_text(error.get())};
  }
  const std::string name = webkit_user_message_get_name(reply.get());
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get());
  if (name == clip_messages::error && parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) != FALSE) {
    return Error{g_variant_get_string(parameters, nullptr)};
  }
  if (name != clip_messages::clip || fds == nullptr || g_unix_fd_list_get_length(fds) != 1) {
    return Error{"the host answered the clip reader with " + name};
  }
  GError* raw_fd_error = nullptr;
  FileDescriptor fd(g_unix_fd_list_get(fds, 0, &raw_fd_error));
  const gtk::GErrorPtr fd_error(raw_fd_error);
  if (fd.get() < 0) {
    return Error{"the clip could not be received: " + gtk::error_text(fd_error.get())};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Error{os_error_text(errno != 0 ? errno : EINVAL)};
  }
  return std::make_shared<OpenClip>(std::move(fd), static_cast<gsize>(info.st_size));
}

void on_host_reply(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ClipCall> call(static_cast<ClipCall*>(data));
  auto received = received_clip(page, result);
  if (const auto* error = failure_of(received)) {
    call->outcome = *error;
  } else {
    call->answer = [clip = std::get<std::shared_ptr<OpenClip>>(std::move(received))](
                       PageScope& scope, JSCContext* context) -> Result<JSValue> {
      const auto id = scope.open_clips.add(clip);
      return numbers_object(
          context, {{"id", static_cast<double>(id)}, {"size", static_cast<double>(clip->size)}});
    };
  }
  finish(std::move(call));
}

// Asks the host for the clip; the reply comes back to on_host_reply, or is cancelled with the
// document.
void ask_host(std::unique_ptr<ClipCall> call, const PageScope& scope) {
  WebKitWebPage* page = webkit_web_extension_get_page(reader().extension, call->caller.page);
  if (page == nullptr) {
    call->outcome = Error{"the page is gone"};
    finish(std::move(call));
    return;
  }
  WebKitUserMessage* message =
      webkit_user_message_new(clip_messages::invoke, g_variant_new("(ss)", "read_audio_file",
                                                                   call->host_arguments.c_str()));
  webkit_web_page_send_message_to_view(page, message, scope.cancellable.get(), on_host_reply,
                                       call.release());
}

// `open(arguments)`: `read_audio_file` with its arguments as JSON text; answers a promise of
// the open clip's { id, size }, or of the error text.
JSCValue* open_clip(const char* arguments_json, gpointer data) {
  return call_reader(data, [arguments_json](PageScope& /*scope*/, ClipCall& call) -> Result<Next> {
    call.host_arguments = arguments_json != nullptr ? arguments_json : "null";
    return Next::ask_host;
  });
}

// `range(id, at, into)`: fills the Uint8Array `into` with the open clip's bytes from `at`;
// answers a promise of `into`, or of the error text. The page must leave `into` alone (and
// never transfer its buffer) until the promise settles: the bytes are written into it from a
// worker thread.
JSCValue* read_range(double id, double at, JSCValue* into, gpointer data) {
  return call_reader(data, [id, at, into](PageScope& scope, ClipCall& call) -> Result<Next> {
    const auto* clip = scope.open_clips.find(id);
    if (clip == nullptr) {
      return Error{"the clip is not open"};
    }
    if (jsc_value_is_typed_array(into) == FALSE ||
        jsc_value_typed_array_get_type(into) != JSC_TYPED_ARRAY_UINT8) {
      return Error{"a clip is read into a Uint8Array"};
    }
    gsize length = 0;
    auto* bytes = static_cast<guint8*>(jsc_value_typed_array_get_data(into, &length));
    const auto range = range_in_clip(at, length, (*clip)->size);
    if (const auto* error = failure_of(range)) {
      return *error;
    }
    // The array is held (and so kept alive) until the call is over.
    call.answer = [held = JSValue::ref(into)](PageScope& /*scope*/,
                                              JSCContext* /*context*/) -> Result<JSValue> {
      return held;
    };
    if (length == 0) {
      return Next::answer;
    }
    call.work = [clip = *clip, bytes, piece = std::get<ClipRange>(range)](GCancellable* cancel) {
      return read_fully(clip->fd.get(), bytes, piece, cancel);
    };
    return Next::read;
  });
}

// `close(id)`: the page is done with the clip. Reads still under way finish first; a decode of
// it stops.
void close_clip(double id, gpointer data) {
  const auto& caller = *static_cast<const Caller*>(data);
  if (PageScope* scope = reader().pages.find(caller.page, caller.generation)) {
    if (const auto clip = scope->open_clips.take(id)) {
      (*clip)->closed = true;
    }
  }
}

// `decode(id, sampleRate)`: decodes the open clip `id` at `sampleRate` on a decode worker;
// answers a promise of { id, channels, frames, sampleRate } (the id for `fill` or `release`),
// or of the error text of a clip the decoder does not take.
JSCValue* decode_clip(double id, double rate, gpointer data) {
  return call_reader(data, [id, rate](PageScope& scope, ClipCall& call) -> Result<Next> {
    const auto* clip = scope.open_clips.find(id);
    const auto sample_rate = whole_number(rate);
    if (clip == nullptr) {
      return Error{"the clip is not open"};
    }
    if (!sample_rate || *sample_rate > 1000000) {
      return Error{"no sample rate to decode at"};
    }
    // Made by the work, kept under a new id by the answer.
    auto decoded = std::make_shared<std::shared_ptr<DecodedAudio>>();
    call.work = [clip = *clip, decoded,
                 at = static_cast<int>(*sample_rate)](GCancellable* /*cancel*/) {
      if (clip->closed) {
        return Result<std::monostate>(Error{"the clip is closed"});
      }
      auto result = decode_audio(clip->fd.get(), at, clip->closed);
      if (const auto* failure = failure_of(result)) {
        return Result<std::monostate>(*failure);
      }
      *decoded = std::make_shared<DecodedAudio>(std::move(std::get<DecodedAudio>(result)));
      return Result<std::monostate>(std::monostate{});
    };
    call.answer = [decoded](PageScope& page, JSCContext* context) -> Result<JSValue> {
      const auto& samples = **decoded;
      const auto decoded_id = page.decoded_clips.add(*decoded);
      return numbers_object(context, {{"id", static_cast<double>(decoded_id)},
                                      {"channels", static_cast<double>(samples.channels())},
                                      {"frames", static_cast<double>(samples.frames())},
                                      {"sampleRate", static_cast<double>(samples.sample_rate())}});
    };
    return Next::decode;
  });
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
// (an AudioBuffer's channels), on a fill worker; answers a promise that settles when they are
// full. The decoded clip is gone afterwards. The page must leave the arrays alone until then.
JSCValue* fill_channels(double id, JSCValue* arrays, gpointer data) {
  return call_reader(data, [id, arrays](PageScope& scope, ClipCall& call) -> Result<Next> {
    auto samples = scope.decoded_clips.take(id);
    if (!samples) {
      return Error{"the decoded clip is gone"};
    }
    auto outputs = channel_arrays(arrays, **samples);
    if (outputs.empty()) {
      return Error{"a decoded clip fills one Float32Array of its length per channel"};
    }
    std::vector<std::span<float>> channels;
    for (const auto& array : outputs) {
      gsize length = 0;
      auto* floats = static_cast<float*>(jsc_value_typed_array_get_data(array.get(), &length));
      channels.emplace_back(floats, length);
    }
    call.work = [decoded = std::move(*samples),
                 channels = std::move(channels)](GCancellable* /*cancel*/) {
      decoded->move_into(channels);
      return Result<std::monostate>(std::monostate{});
    };
    // The arrays are held (and so kept alive) until the call is over.
    call.answer = [held = std::move(outputs)](PageScope& /*page*/,
                                              JSCContext* context) -> Result<JSValue> {
      return JSValue::adopt(jsc_value_new_undefined(context));
    };
    return Next::fill;
  });
}

// `release(id)`: the page does not want the decoded clip `id` after all.
void release_decoded(double id, gpointer data) {
  const auto& caller = *static_cast<const Caller*>(data);
  if (PageScope* scope = reader().pages.find(caller.page, caller.generation)) {
    scope->decoded_clips.take(id);
  }
}

// Sets `object[name]` to a new function of the reader that serves `caller`'s document.
template <typename... Types>
void add_function(JSCContext* context, const JSValue& object, const char* name, GCallback callback,
                  const Caller& caller, GType answer, Types... parameters) {
  auto* data = g_new(Caller, 1);
  *data = caller;
  const auto function = JSValue::adopt(jsc_value_new_function(
      context, name, callback, data, g_free, answer, sizeof...(Types), parameters...));
  jsc_value_object_set_property(object.get(), name, function.get());
}

// Every new document in a page's main frame starts a new scope: the clips the previous one left
// open close, and its work still under way is cancelled and dropped. Only documents of the app's
// own origin get the reader; frames of other origins, and sub-frames, never see it.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*data*/) {
  if (webkit_frame_is_main_frame(frame) == FALSE) {
    return;
  }
  const guint64 page_id = webkit_web_page_get_id(page);
  const Caller caller{page_id, reader().pages.begin(page_id)};
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !is_app_url(uri)) {
    return;
  }
  const auto owned_context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  JSCContext* context = owned_context.get();
  const auto object = JSValue::adopt(jsc_value_new_object(context, nullptr, nullptr));
  add_function(context, object, "open", G_CALLBACK(open_clip), caller, JSC_TYPE_VALUE,
               G_TYPE_STRING);
  add_function(context, object, "range", G_CALLBACK(read_range), caller, JSC_TYPE_VALUE,
               G_TYPE_DOUBLE, G_TYPE_DOUBLE, JSC_TYPE_VALUE);
  add_function(context, object, "close", G_CALLBACK(close_clip), caller, G_TYPE_NONE,
               G_TYPE_DOUBLE);
  add_function(context, object, "decode", G_CALLBACK(decode_clip), caller, JSC_TYPE_VALUE,
               G_TYPE_DOUBLE, G_TYPE_DOUBLE);
  add_function(context, object, "fill", G_CALLBACK(fill_channels), caller, JSC_TYPE_VALUE,
               G_TYPE_DOUBLE, JSC_TYPE_VALUE);
  add_function(context, object, "release", G_CALLBACK(release_decoded), caller, G_TYPE_NONE,
               G_TYPE_DOUBLE);
  add_function(context, object, "prepare", G_CALLBACK(prepare_array), caller, G_TYPE_BOOLEAN,
               JSC_TYPE_VALUE);
  const auto global = JSValue::adopt(jsc_context_get_global_object(context));
  jsc_value_object_define_property_data(global.get(), reader_global,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, object.get());
}

// A page that closes takes its scope with it.
void on_page_gone(gpointer data, GObject* /*page*/) {
  reader().pages.end(GPOINTER_TO_SIZE(data));
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer /*data*/) {
  g_object_weak_ref(G_OBJECT(page), on_page_gone, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  reader().extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
