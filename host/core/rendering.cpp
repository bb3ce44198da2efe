/*
 * Settles whether the web view composites with OpenGL and words the reason for it. An override of
 * on or off, in any letter case, returns before the renderer callback is run. Otherwise the
 * renderer's name is searched for the known software rasterizers, and only a name that holds none
 * of them turns compositing on.
 */
#include "rendering.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace trevalo {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  // Taken as unsigned char because std::tolower is undefined for negative values, which bytes from
  // 0x80 up can be in a plain char.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

} // namespace

bool is_software_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 4> software = {"llvmpipe", "softpipe", "swrast",
                                                               "software rasterizer"};
  const std::string name = lower(renderer);
  return std::any_of(software.begin(), software.end(),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

RenderingChoice choose_rendering(std::optional<std::string_view> override_value,
                                 const std::function<std::optional<std::string>()>& renderer) {
  const std::string variable = gl_compositing_variable;
  std::string ignored;
  if (override_value) {
    const std::string value = lower(*override_value);
    if (value == "on") {
      return {true, "with GL compositing, as " + variable + "=on asks"};
    }
    if (value == "off") {
      return {false, "without GL compositing, as " + variable + "=off asks"};
    }
    // Any other value decides nothing: it is quoted in whichever reason follows, made valid UTF-8
    // first since an environment variable can hold any bytes.
    ignored = "; " + variable + "=" + to_utf8_lossy(*override_value) + " ignored (on or off)";
  }
  const auto offered = renderer();
  if (!offered) {
    return {false, "without GL compositing: the display offers no OpenGL" + ignored};
  }
  const std::string name = to_utf8_lossy(*offered);
  if (is_software_renderer(*offered)) {
    return {false, "without GL compositing: OpenGL is software here (" + name + ")" + ignored};
  }
  return {true, "with GL compositing on the GPU (" + name + ")" + ignored};
}

} // namespace trevalo
