#include "clip_channel.hpp"

#include "core/origin.hpp"
#include "glib_holders.hpp"
#include "webext/clip_messages.hpp"

#include <gio/gunixfdlist.h>
#include <string_view>
#include <vector>

namespace trevalo::gtk {
namespace {

// Another path than the one a page command must take would be a way around the view check.
constexpr std::string_view reader_command = "read_audio_file";

bool is_app_page(WebKitWebView* view) {
  const char* page = webkit_web_view_get_uri(view);
  return page != nullptr && is_app_url(page);
}

void send_error(WebKitUserMessage* message, const std::string& text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(clip_messages::error, g_variant_new_string(text.c_str())));
}

// Hands the open clip over to the web process. The message carries a duplicate of the
// descriptor; the host's own closes when the last reference to the clip goes.
void send_clip(WebKitUserMessage* message, const ClipFile& clip) {
  GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
  GError* raw_error = nullptr;
  if (g_unix_fd_list_append(fds.get(), clip.fd(), &raw_error) < 0) {
    GErrorPtr error(raw_error);
    send_error(message, "the clip could not be handed over: " + error_text(raw_error));
    return;
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(clip_messages::clip,
                                                    g_variant_new_uint64(clip.size()), fds.get()));
}

void answer(WebKitWebView* view, WebKitUserMessage* message, Reply reply) {
  // The page may have navigated away while the file was opened: the descriptor goes only to the
  // app's own page.
  if (!is_app_page(view)) {
    send_error(message, "the clip reader answers only the application's own pages");
  } else if (auto* error = std::get_if<Error>(&reply.value)) {
    send_error(message, error->text);
  } else if (auto* clip = std::get_if<std::shared_ptr<ClipFile>>(&reply.value);
             clip != nullptr && *clip) {
    send_clip(message, **clip);
  } else {
    send_error(message, "read_audio_file gave no clip");
  }
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != clip_messages::invoke) {
    return FALSE;
  }
  if (!is_app_page(view)) {
    send_error(message, "the clip reader answers only the application's own pages");
    return TRUE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")) == FALSE) {
    send_error(message, "malformed clip reader call");
    return TRUE;
  }
  const char* command = nullptr;
  const char* arguments = nullptr;
  g_variant_get(parameters, "(&s&s)", &command, &arguments);
  if (std::string_view(command) != reader_command) {
    send_error(message, "the clip reader carries only read_audio_file");
    return TRUE;
  }
  auto parsed = nlohmann::json::parse(arguments, nullptr, false);
  if (parsed.is_discarded()) {
    send_error(message, "malformed arguments of read_audio_file");
    return TRUE;
  }
  auto& commands = *static_cast<CommandHandler*>(data);
  // Both stay alive until the answer, which comes from a worker's result on the main thread.
  commands.handle(reader_command, parsed,
                  [view = GRef<WebKitWebView>::ref(view),
                   message = GRef<WebKitUserMessage>::ref(message)](Reply reply) {
                    answer(view.get(), message.get(), std::move(reply));
                  });
  return TRUE;
}

std::string executable_folder() {
  GCharPtr target(g_file_read_link("/proc/self/exe", nullptr));
  if (!target) {
    return {};
  }
  GCharPtr folder(g_path_get_dirname(target.get()));
  return folder.get();
}

} // namespace

Result<std::string> find_clip_reader_folder() {
  const std::string executable = executable_folder();
  // Beside the executable in the build tree; installed, under the prefix the executable sits in
  // (a prefix given at install time, or a staged installation, moves both alike), or else where
  // the build was configured to install it.
  const std::vector<std::string> folders = {
      executable + "/web-extensions",
      executable + "/../" + TREVALO_WEB_EXTENSIONS_DIR,
      TREVALO_WEB_EXTENSIONS_FULL_DIR,
  };
  for (const auto& folder : folders) {
    const std::string module = folder + "/" + clip_messages::module_name;
    if (g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR) != FALSE) {
      return folder;
    }
  }
  return Error{std::string("the clip reader (") + clip_messages::module_name +
               ") is missing; looked in " + folders[0] + ", " + folders[1] + " and " + folders[2]};
}

void load_clip_reader(WebKitWebContext* context, const std::string& folder) {
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void serve_clip_reader(WebKitWebView* view, CommandHandler& commands) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &commands);
}

} // namespace trevalo::gtk
