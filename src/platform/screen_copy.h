// A still copy of the whole screen, taken from the display system. The copy spans every
// monitor; the layer for each display system lives in its own folder below platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo::platform {

struct ScreenCopy {
  // width × height 32-bit pixels in the byte order blue, green, red, unused; rows bottom-up
  // (the first row in memory is the screen's lowest), no padding between rows.
  std::vector<std::uint8_t> pixels;
  std::int32_t x = 0;  // the copied area's left and top edge in physical screen pixels
  std::int32_t y = 0;
  std::int32_t width = 0;  // always > 0 in a copy that was made
  std::int32_t height = 0;
};

// Copies the screen into `copy`. On failure answers false with the user-readable reason in
// `error` and leaves `copy` as it was.
bool copy_screen(ScreenCopy& copy, std::string& error);

}  // namespace kivo::platform
