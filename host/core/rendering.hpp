#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trevalo {

// The environment variable that overrides the choice: "on" or "off".
inline constexpr const char* gl_compositing_variable = "TREVALO_GL_COMPOSITING";

// How the web view draws the page. The engine's own compositing composites animated parts (the
// cards' moving bars and meters) with OpenGL; without a GPU that GL runs on the CPU and costs
// far more than drawing without it, so it is only used where OpenGL is done by a GPU.
struct RenderingChoice {
  bool gl_compositing = false;
  // Why, as the start-up log line says it.
  std::string reason;
};

// Whether an OpenGL renderer string names a software rasterizer (Mesa's llvmpipe, softpipe,
// swrast) rather than a GPU.
bool is_software_renderer(std::string_view renderer);

// `override_value` is the variable's value, if set; `renderer` the OpenGL renderer the display
// offers, or nothing where no OpenGL context could be made.
RenderingChoice choose_rendering(std::optional<std::string_view> override_value,
                                 std::optional<std::string_view> renderer);

} // namespace trevalo
