#include "screen/screen_patch.h"

#include <charconv>

namespace kivo {

std::vector<PatchEntry> patch_around(const ScreenGrab& grab, std::int32_t x, std::int32_t y, std::int32_t radius) {
  std::vector<PatchEntry> entries;
  if (radius < 0) return entries;
  const std::int64_t side = 2 * std::int64_t(radius) + 1;
  entries.reserve(static_cast<std::size_t>(side * side));
  // 64-bit arithmetic: a point near the ends of the 32-bit range must not wrap into the copy.
  const std::int64_t width = grab.width, height = grab.height;
  const std::size_t size = grab.pixels.size();
  for (std::int64_t dy = -radius; dy <= radius; ++dy) {
    const std::int64_t py = y + dy - std::int64_t(grab.y);
    for (std::int64_t dx = -radius; dx <= radius; ++dx) {
      const std::int64_t px = x + dx - std::int64_t(grab.x);
      if (px < 0 || py < 0 || px >= width || py >= height) {
        entries.emplace_back();
        continue;
      }
      // Rows are stored bottom-up.
      const std::uint64_t i = static_cast<std::uint64_t>(((height - 1 - py) * width + px) * 4);
      if (i + 2 >= size) {
        entries.emplace_back();
        continue;
      }
      const std::uint8_t* p = grab.pixels.data() + i;
      entries.emplace_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
  }
  return entries;
}

std::string patch_json(std::span<const PatchEntry> entries) {
  std::string text;
  text.reserve(2 + entries.size() * 9);
  text += '[';
  char digits[16];
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (n) text += ',';
    if (!entries[n]) {
      text += "null";
      continue;
    }
    auto end = std::to_chars(digits, digits + sizeof digits, *entries[n]).ptr;
    text.append(digits, end);
  }
  text += ']';
  return text;
}

}  // namespace kivo
