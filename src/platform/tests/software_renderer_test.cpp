// Telling the GL renderers that draw on the processor from those of a graphics card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/software_renderer.h"

namespace kivo::platform {
namespace {

TEST(SoftwareRenderer, KnowsTheProcessorDrivers) {
  // Each pair is a renderer string and whether it must count as drawn on the processor: names
  // match in any letter case and anywhere in the string, yet a card driver built with LLVM, a
  // virtualised GPU and the empty string must not count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"llvmpipe (LLVM 19.1.7, 256 bits)", true},
      {"LLVMPIPE", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 19.1.7, DRM 3.57)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (ANGLE)", false},
      {"", false},
  };
  // Streaming the name labels a failure with the string that failed.
  for (const auto& [name, software] : cases) EXPECT_EQ(is_software_renderer(name), software) << name;
}

}  // namespace
}  // namespace kivo::platform
