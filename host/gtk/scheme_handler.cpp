/*
 * Answers requests on the app scheme: embedded page files for known paths, and the page's calls as
 * POSTs to the invoke path. A call is checked for its caller, its body is gathered chunk by chunk
 * on the main loop, and the whole text goes to the CommandHandler, whose reply comes back through
 * finish_reply(). The request is kept referenced along the way because the answer may come after
 * the WebKit callback has returned.
 */
#include "scheme_handler.hpp"

#include "core/assets.hpp"
#include "core/origin.hpp"
#include "glib_holders.hpp"

#include <libsoup/soup.h>
#include <string_view>

namespace trevalo::gtk {
namespace {

constexpr const char* resource_prefix = "/app/trevalo/page";

void finish(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // These headers replace the response's own, so they carry the content type as well.
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  // g_bytes_new copies the text, so a caller may pass a temporary string.
  GBytesPtr body(g_bytes_new(text.data(), text.size()));
  finish(request, status, "text/plain; charset=utf-8", body.get());
}

// Nothing here may throw: it runs inside GLib callbacks and answers every kind of call.
void finish_reply(WebKitURISchemeRequest* request, Reply reply) noexcept {
  try {
    // Success and failure both carry a JSON body, an error being a JSON string, so the page can
    // parse either and tell them apart by status 200 or 500.
    int status = 200;
    std::string text;
    // Replacing ill-formed UTF-8 rather than throwing: no text can stop an answer.
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    if (std::holds_alternative<std::shared_ptr<ClipFile>>(reply.value)) {
      // Clip bytes go to the page through the clip reader only: never the slow way, unnoticed.
      status = 500;
      text = nlohmann::json("read_audio_file is answered through the clip reader only").dump();
    } else if (auto* error = std::get_if<Error>(&reply.value)) {
      status = 500;
      text = nlohmann::json(error->text).dump(-1, ' ', false, replace);
    } else {
      text = std::get<nlohmann::json>(reply.value).dump(-1, ' ', false, replace);
    }
    // The string moves to the heap and the bytes point into it, which saves copying a large
    // answer; the free function deletes it once the last user of the bytes is done.
    auto* owned = new std::string(std::move(text));
    GBytesPtr body(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        owned));
    finish(request, status, "application/json", body.get());
  } catch (...) {
    // Out of memory while building the answer: a fixed one still lets the call settle.
    static constexpr std::string_view failed = R"("the answer could not be built")";
    GBytesPtr body(g_bytes_new_static(failed.data(), failed.size()));
    finish(request, 500, "application/json", body.get());
  }
}

bool is_trusted_caller(WebKitURISchemeRequest* request, const SchemeRoutes& routes) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin =
      headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // The null test matters because trusted_view starts out null, and a request without a view would
  // otherwise match it. A missing Origin is passed on as null, distinct from an empty one.
  return is_trusted_call(view != nullptr && view == routes.trusted_view,
                         page != nullptr ? page : "", origin);
}

// A call's body is read in chunks and never past the request limit, so a page cannot make the
// host buffer without bound.
constexpr gsize body_chunk = 1 << 16;

// State of one body being read. It belongs to the running function, or to the pending asynchronous
// read between chunks, and its references keep the request and stream alive meanwhile.
struct BodyRead {
  GRef<WebKitURISchemeRequest> request;
  CommandHandler* commands;
  GRef<GInputStream> stream;
  std::string body;
};

void read_next_chunk(std::unique_ptr<BodyRead> read);

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership that read_next_chunk() released, so each early return below frees the
  // state.
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* raw_error = nullptr;
  GBytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
  GErrorPtr error(raw_error);
  WebKitURISchemeRequest* request = read->request.get();
  if (error || !chunk) {
    finish_reply(request, Reply::error("could not read the call: " + error_text(raw_error)));
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
  // A chunk with bytes is stored and the next one asked for; an empty chunk means the end of the
  // stream, and the call is then complete.
  if (size > 0) {
    // Checked before appending, so the stored body never exceeds the limit, while one of exactly
    // that size is still accepted.
    if (read->body.size() + size > max_request_bytes) {
      finish_reply(request, Reply::error(request_too_large_text()));
      return;
    }
    read->body.append(bytes, size);
    read_next_chunk(std::move(read));
    return;
  }
  // The reply callback needs its own reference, since `read` is freed when this function returns
  // and the answer may come later.
  GRef<WebKitURISchemeRequest> held = read->request;
  read->commands->handle_request(
      read->body, [held](Reply reply) { finish_reply(held.get(), std::move(reply)); });
}

void read_next_chunk(std::unique_ptr<BodyRead> read) {
  // Fetched before the call below, where release() empties `read` and the order of evaluating
  // arguments is not fixed.
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, body_chunk, G_PRIORITY_DEFAULT, nullptr, on_chunk_read,
                                  read.release());
}

void handle_post(WebKitURISchemeRequest* request, SchemeRoutes& routes) {
  // Decided before any of the body is read, so a refused caller makes the host buffer nothing.
  if (!is_trusted_caller(request, routes)) {
    finish_text(request, 403, "403 Forbidden");
    return;
  }
  auto read = std::make_unique<BodyRead>();
  read->request = GRef<WebKitURISchemeRequest>::ref(request);
  read->commands = routes.commands;
  read->stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  // A POST without a body still reaches the command handler, as an empty text, so the page gets
  // its answer in the usual form.
  if (!read->stream) {
    GRef<WebKitURISchemeRequest> held = read->request;
    routes.commands->handle_request(
        "", [held](Reply reply) { finish_reply(held.get(), std::move(reply)); });
    return;
  }
  // Read without blocking the main loop; save calls can carry large projects.
  read_next_chunk(std::move(read));
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& routes = *static_cast<SchemeRoutes*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path(strip_query(raw_path == nullptr ? "/" : raw_path));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const bool is_post = method != nullptr && std::string_view(method) == "POST";

  // Only a POST is a call; any other method on this path goes on to the file lookup.
  if (is_post && path == invoke_path) {
    handle_post(request, routes);
    return;
  }
  const auto asset = find_asset(path);
  // The resources are searched only for paths in the asset table. Bytes therefore imply an asset,
  // which the use of asset->content_type further down relies on.
  GBytesPtr bytes(asset ? lookup_page_file(path.c_str()) : nullptr);
  if (!bytes || is_post) {
    finish_text(request, 404, "404 Not Found: " + path);
    return;
  }
  const std::string content_type(asset->content_type);
  finish(request, 200, content_type.c_str(), bytes.get());
}

} // namespace

GBytes* lookup_page_file(const char* request_path) {
  // "/index.html" becomes "/app/trevalo/page/index.html". The bytes returned are a reference that
  // the caller has to release.
  const std::string name = std::string(resource_prefix) + request_path;
  return g_resources_lookup_data(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void register_app_scheme(WebKitWebContext* context, SchemeRoutes* routes) {
  const std::string scheme(app_scheme);
  // The routes are passed by address with no destroy function, so they must outlive the context's
  // use of them. Their fields are read at each request and may be filled in after registration.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, routes, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace trevalo::gtk
