#pragma once

#include <functional>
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

// `override_value` is the variable's value, if set. `renderer` asks for the OpenGL renderer the
// display offers (nothing where no OpenGL context could be made); it is only asked when the
// variable does not decide, since making a context costs start-up time.
RenderingChoice choose_rendering(std::optional<std::string_view> override_value,
                                 const std::function<std::optional<std::string>()>& renderer);

} // namespace trevalo
