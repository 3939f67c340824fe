// The colours of a small square of a screen copy around a point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/screen_grab.h"

namespace kivo {

// One colour as 0xRRGGBB, or nothing where the square leaves the copy.
using PatchEntry = std::optional<std::uint32_t>;

// The largest radius whose (2r + 1)² entries still count in a signed 32-bit integer.
inline constexpr std::int32_t kMaxPatchRadius = 23169;

// The (2r + 1)² entries around the screen point (x, y), rows from top to bottom, each row from
// left to right; empty for a negative radius. The point is in screen coordinates, the copy's
// own origin is taken off. `radius` must not exceed kMaxPatchRadius.
std::vector<PatchEntry> patch_around(const ScreenGrab& grab, std::int32_t x, std::int32_t y, std::int32_t radius);

// Compact JSON: "[" entries as decimal digits or null, separated by "," "]".
std::string patch_json(std::span<const PatchEntry> entries);

}  // namespace kivo
