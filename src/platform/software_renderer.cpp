/*
 * Lowercases a GL renderer name and reports whether any of a fixed set of processor-drawn
 * rasterizer names appears inside it.
 */
#include "platform/software_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kivo::platform {

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                                "swiftshader"};
  // A substring match, so "llvmpipe (LLVM 19.1.7, 256 bits)" counts; an empty name contains none
  // of them and gives false.
  return std::ranges::any_of(kSoftware, [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

}  // namespace kivo::platform
