/*
 * Checks how choose_rendering settles on GL compositing and the exact sentence it gives as its
 * reason. One table drives the test: each row pairs an optional variable value with an optional
 * renderer name. Without a usable value the renderer decides; "on" or "off" overrides it.
 */
#include "core/rendering.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace trevalo {
// Named for the file, so that a unity build may put test files together.
namespace rendering_test {

TEST(RenderingTest, GlCompositingOnlyWhereAGpuDoesTheOpenGlUnlessTheVariableSays) {
  struct Case {
    std::optional<std::string> variable;
    std::optional<std::string> renderer;
    bool gl;
    std::string reason;
  };
  const std::string llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const std::string gpu = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  // "OFF" is accepted in upper case and reported as "off". "yes" is neither choice, so llvmpipe
  // still decides, giving false, and the reason gains a note that the value was ignored.
  const std::vector<Case> cases = {
      {std::nullopt, llvmpipe, false,
       "without GL compositing: OpenGL is software here (llvmpipe (LLVM 15.0.6, 256 bits))"},
      {std::nullopt, "softpipe", false,
       "without GL compositing: OpenGL is software here (softpipe)"},
      {std::nullopt, "Software Rasterizer", false,
       "without GL compositing: OpenGL is software here (Software Rasterizer)"},
      {std::nullopt, std::nullopt, false, "without GL compositing: the display offers no OpenGL"},
      {std::nullopt, gpu, true,
       "with GL compositing on the GPU (Mesa Intel(R) UHD Graphics 620 (KBL GT2))"},
      {"on", llvmpipe, true, "with GL compositing, as TREVALO_GL_COMPOSITING=on asks"},
      {"OFF", gpu, false, "without GL compositing, as TREVALO_GL_COMPOSITING=off asks"},
      {"yes", llvmpipe, false,
       "without GL compositing: OpenGL is software here (llvmpipe (LLVM 15.0.6, 256 bits)); "
       "TREVALO_GL_COMPOSITING=yes ignored (on or off)"},
  };
  for (const auto& c : cases) {
    // The view points into the row's own string, which outlives the call.
    const auto choice =
        choose_rendering(c.variable ? std::optional<std::string_view>(*c.variable) : std::nullopt,
                         [&c] { return c.renderer; });
    // Streaming the reason identifies the failing row, since rows have no name.
    EXPECT_EQ(choice.gl_compositing, c.gl) << choice.reason;
    EXPECT_EQ(choice.reason, c.reason);
  }
}

} // namespace rendering_test
} // namespace trevalo
