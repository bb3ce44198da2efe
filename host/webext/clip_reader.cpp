// The clip reader: a WebKit web process extension that gives the app's own page one function,
// which asks the host for a clip and reads the descriptor it answers with into a typed array.
// The bytes never pass through the host's main loop or WebKit's resource loading, which moves
// responses in small chunks; the page receives one Uint8Array of the file's exact size.
#include "clip_messages.hpp"
#include "core/origin.hpp"

#include <cerrno>
#include <deque>
#include <gio/gunixfdlist.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

namespace {

using namespace trevalo;

// The global through which the bridge script picks the function up (and removes it again).
constexpr const char* reader_global = "__trevaloClipReader";
// Reads that may hold their clip's bytes at the same time; more loads wait their turn, so a
// board restoring many large clips holds only a few of them in flight.
constexpr std::size_t parallel_reads = 2;

WebKitWebExtension* the_extension = nullptr;

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

// One call of the page's function, from the call until its promise settles.
struct ClipRead {
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  JSCValue* array = nullptr;
  int fd = -1;
  guint8* data = nullptr;
  gsize size = 0;
  int error = 0;

  ~ClipRead() {
    if (fd >= 0) {
      ::close(fd);
    }
    for (JSCValue* value : {resolve, reject, array}) {
      if (value != nullptr) {
        g_object_unref(value);
      }
    }
  }
};

std::deque<ClipRead*> waiting;
std::size_t running = 0;

void start_next_reads();

void settle(ClipRead* read, const std::string& error) {
  JSCValue* result = nullptr;
  if (error.empty()) {
    result = jsc_value_function_call(read->resolve, JSC_TYPE_VALUE, read->array, G_TYPE_NONE);
  } else {
    result = jsc_value_function_call(read->reject, G_TYPE_STRING, error.c_str(), G_TYPE_NONE);
  }
  if (result != nullptr) {
    g_object_unref(result);
  }
  delete read;
}

// On a worker thread: the page's main thread stays free for key presses while the bytes (and
// the page faults of their fresh memory) come in.
void read_on_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancel*/) {
  auto* read = static_cast<ClipRead*>(data);
  gsize done = 0;
  while (done < read->size) {
    const ssize_t n =
        ::pread(read->fd, read->data + done, read->size - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      read->error = errno;
      break;
    }
    if (n == 0) {
      // The file shrank since it was opened; what it holds now is less than promised.
      read->error = EIO;
      break;
    }
    done += static_cast<gsize>(n);
  }
  g_task_return_boolean(task, TRUE);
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
  read->array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, read->size);
  if (JSCException* exception = jsc_context_get_exception(context); exception != nullptr) {
    const std::string message = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
    settle(read, message);
    return;
  }
  if (read->array == nullptr || jsc_value_is_typed_array(read->array) == FALSE) {
    settle(read, os_error_text(ENOMEM));
    return;
  }
  gsize length = 0;
  read->data = static_cast<guint8*>(jsc_value_typed_array_get_data(read->array, &length));
  if (read->size == 0) {
    settle(read, {});
    return;
  }
  if (read->data == nullptr || length != read->size) {
    settle(read, os_error_text(ENOMEM));
    return;
  }
  ++running;
  GTask* task = g_task_new(nullptr, nullptr, on_read_done, read);
  g_task_set_task_data(task, read, nullptr);
  g_task_run_in_thread(task, read_on_worker);
  g_object_unref(task);
}

void start_next_reads() {
  while (running < parallel_reads && !waiting.empty()) {
    ClipRead* read = waiting.front();
    waiting.pop_front();
    start_read(read);
  }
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

// The page's function: `read_audio_file` with its arguments as JSON text; answers a promise of
// the file's bytes, or of the error text.
JSCValue* read_clip(const char* arguments_json, gpointer page_id) {
  JSCContext* context = jsc_context_get_current();
  auto* read = new ClipRead();
  PromiseStart start{read};
  JSCValue* promise = jsc_value_new_promise(context, take_settlers, &start);
  WebKitWebPage* page =
      webkit_web_extension_get_page(the_extension, *static_cast<guint64*>(page_id));
  if (page == nullptr || read->resolve == nullptr) {
    if (read->resolve != nullptr) {
      settle(read, "the page is gone");
    } else {
      delete read;
    }
    return promise;
  }
  WebKitUserMessage* message = webkit_user_message_new(
      clip_messages::invoke, g_variant_new("(ss)", "read_audio_file",
                                           arguments_json != nullptr ? arguments_json : "null"));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_host_reply, read);
  return promise;
}

// Every new document of the app's own origin in a page's main frame gets the function; frames
// of other origins, and sub-frames, never see it.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*data*/) {
  const char* uri = webkit_frame_get_uri(frame);
  if (webkit_frame_is_main_frame(frame) == FALSE || uri == nullptr || !is_app_url(uri)) {
    return;
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* page_id = g_new(guint64, 1);
  *page_id = webkit_web_page_get_id(page);
  JSCValue* function = jsc_value_new_function(context, "readClip", G_CALLBACK(read_clip), page_id,
                                              g_free, JSC_TYPE_VALUE, 1, G_TYPE_STRING);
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
