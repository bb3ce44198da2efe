#include "rendering.hpp"

#include "core/rendering.hpp"
#include "glib_holders.hpp"

#include <cstdio>
#include <epoxy/gl.h>
#include <optional>
#include <string>

namespace trevalo::gtk {
namespace {

std::optional<std::string> renderer_of(GdkWindow* surface) {
  GError* error = nullptr;
  GObjectPtr<GdkGLContext> context(gdk_window_create_gl_context(surface, &error));
  if (!context || gdk_gl_context_realize(context.get(), &error) == FALSE) {
    g_clear_error(&error);
    return std::nullopt;
  }
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::optional<std::string> renderer;
  if (name != nullptr) {
    renderer = name;
  }
  gdk_gl_context_clear_current();
  return renderer;
}

// The renderer of an OpenGL context made on the window's screen, the way the engine would make
// one. The context belongs to a window of its own that is never shown: a GL context made for the
// main window would have GTK paint that window through GL, and the page would not show at all
// where the engine draws without GL.
std::optional<std::string> gl_renderer(GtkWidget* window) {
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_screen(GTK_WINDOW(probe), gtk_widget_get_screen(window));
  gtk_widget_realize(probe);
  GdkWindow* surface = gtk_widget_get_window(probe);
  auto renderer = surface != nullptr ? renderer_of(surface) : std::nullopt;
  gtk_widget_destroy(probe);
  return renderer;
}

} // namespace

void choose_view_rendering(GtkWidget* window, WebKitWebView* view) {
  const char* variable = g_getenv(gl_compositing_variable);
  const auto choice = choose_rendering(
      variable != nullptr ? std::optional<std::string_view>(variable) : std::nullopt,
      [window] { return gl_renderer(window); });
  // With a GPU the engine keeps its own choice.
  if (!choice.gl_compositing) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (variable != nullptr) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  std::fprintf(stderr, "trevalo: rendering %s\n", choice.reason.c_str());
}

} // namespace trevalo::gtk
