// The colours of a small square of a screen copy around a point, as the JSON text the page reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "screen/screen_grab.h"

namespace kivo {

// Why a patch of this radius is refused for this copy, or nothing when it is not: a patch with
// more entries than the copy has pixels has no use, and a patch costs the main thread and memory
// in proportion to its square, so none has more than 1048576 entries (radius 511). A negative
// radius is never refused (its patch is empty).
std::optional<std::string> refuse_patch_radius(const ScreenGrab& grab, std::int32_t radius);

// The (2r + 1)² entries around the screen point (x, y), rows from top to bottom, each row from
// left to right, as compact JSON: each entry 0xRRGGBB in decimal, or null where the square leaves
// the copy; "[]" for a negative radius. The point is in screen coordinates, the copy's own origin
// is taken off. The text is written straight from the pixels; `radius` must not be refused.
std::string patch_json_around(const ScreenGrab& grab, std::int32_t x, std::int32_t y, std::int32_t radius);

}  // namespace kivo
