#include "scheme_handler.hpp"

#include "core/assets.hpp"
#include "core/origin.hpp"
#include "glib_holders.hpp"

#include <libsoup/soup.h>
#include <string_view>
#include <vector>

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
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  GBytesPtr body(g_bytes_new(text.data(), text.size()));
  finish(request, status, "text/plain; charset=utf-8", body.get());
}

void finish_reply(WebKitURISchemeRequest* request, Reply reply) {
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&reply.value)) {
    // Hand the buffer over without copying: clips can be large.
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
    GBytesPtr body(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned));
    finish(request, 200, "application/octet-stream", body.get());
    return;
  }
  int status = 200;
  std::string text;
  if (std::holds_alternative<std::shared_ptr<ClipFile>>(reply.value)) {
    // Clip bytes go to the page through the clip reader only: never the slow way, unnoticed.
    status = 500;
    text = nlohmann::json("read_audio_file is answered through the clip reader only").dump();
  } else if (auto* error = std::get_if<Reply::Error>(&reply.value)) {
    status = 500;
    text = nlohmann::json(error->text).dump();
  } else {
    text = std::get<nlohmann::json>(reply.value).dump();
  }
  auto* owned = new std::string(std::move(text));
  GBytesPtr body(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned));
  finish(request, status, "application/json", body.get());
}

bool is_trusted_caller(WebKitURISchemeRequest* request, const SchemeRoutes& routes) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view == nullptr || view != routes.trusted_view) {
    return false;
  }
  const char* page = webkit_web_view_get_uri(view);
  if (page == nullptr || !is_app_url(page)) {
    return false;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin =
      headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin == nullptr || std::string_view(origin) == app_origin;
}

struct BodyRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  SchemeRoutes* routes;
  std::string path;
  GObjectPtr<GOutputStream> sink;
};

void dispatch_post(BodyRead& read, std::string body) {
  WebKitURISchemeRequest* request = read.request.get();
  if (read.path == invoke_path) {
    g_object_ref(request);
    read.routes->commands->handle_request(body, [request](Reply reply) {
      GObjectPtr<WebKitURISchemeRequest> held(request);
      finish_reply(held.get(), std::move(reply));
    });
  } else {
    read.routes->open_url(body);
    finish_reply(request, Reply::json(nullptr));
  }
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* raw_error = nullptr;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &raw_error);
  GErrorPtr error(raw_error);
  if (error) {
    finish_reply(read->request.get(),
                 Reply::error("could not read the call: " + error_text(raw_error)));
    return;
  }
  auto* memory = G_MEMORY_OUTPUT_STREAM(read->sink.get());
  const auto* bytes = static_cast<const char*>(g_memory_output_stream_get_data(memory));
  std::string body(bytes == nullptr ? "" : bytes, g_memory_output_stream_get_data_size(memory));
  dispatch_post(*read, std::move(body));
}

void handle_post(WebKitURISchemeRequest* request, SchemeRoutes& routes, std::string path) {
  if (!is_trusted_caller(request, routes)) {
    finish_text(request, 403, "403 Forbidden");
    return;
  }
  auto* read = new BodyRead{
      GObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), &routes,
      std::move(path), GObjectPtr<GOutputStream>(g_memory_output_stream_new_resizable())};
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    std::unique_ptr<BodyRead> owned(read);
    dispatch_post(*owned, "");
    return;
  }
  // Read the body without blocking the main loop; save calls can carry large projects.
  g_output_stream_splice_async(
      read->sink.get(), body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, read);
  g_object_unref(body);
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& routes = *static_cast<SchemeRoutes*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path(strip_query(raw_path == nullptr ? "/" : raw_path));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const bool is_post = method != nullptr && std::string_view(method) == "POST";

  if (routes.extra_route && routes.extra_route(request, path)) {
    return;
  }
  if (is_post && (path == invoke_path || path == open_url_path)) {
    handle_post(request, routes, path);
    return;
  }
  const auto asset = find_asset(path);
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
  const std::string name = std::string(resource_prefix) + request_path;
  return g_resources_lookup_data(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void register_app_scheme(WebKitWebContext* context, SchemeRoutes* routes) {
  const std::string scheme(app_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, routes, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace trevalo::gtk
