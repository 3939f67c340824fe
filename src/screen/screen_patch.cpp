#include "screen/screen_patch.h"

#include <algorithm>
#include <charconv>

namespace kivo {

namespace {

// "16777215," is the longest entry.
constexpr std::size_t kLongestEntry = 9;

// The most entries of any patch: about 8 MB of text, written within a tenth of a second on a
// slow machine. The largest square of a 4K copy (62 MB of text) held the main thread for seconds.
constexpr std::uint64_t kMostPatchEntries = std::uint64_t{1} << 20;

}  // namespace

std::optional<std::string> refuse_patch_radius(const ScreenGrab& grab, std::int32_t radius) {
  if (radius < 0) return std::nullopt;
  // Unsigned: the square of the largest side still fits.
  const std::uint64_t side = 2 * std::uint64_t(radius) + 1;
  const std::uint64_t entries = side * side;
  const std::uint64_t pixels = std::uint64_t(std::max(grab.width, 0)) * std::uint64_t(std::max(grab.height, 0));
  if (entries > pixels)
    return "a patch of " + std::to_string(entries) + " entries is larger than the screen copy of " +
           std::to_string(pixels) + " pixels";
  if (entries > kMostPatchEntries)
    return "a patch of " + std::to_string(entries) + " entries is more than the " +
           std::to_string(kMostPatchEntries) + " a patch may have";
  return std::nullopt;
}

std::string patch_json_around(const ScreenGrab& grab, std::int32_t x, std::int32_t y, std::int32_t radius) {
  if (radius < 0) return "[]";
  const std::int64_t side = 2 * std::int64_t(radius) + 1;
  std::string text(2 + static_cast<std::size_t>(side * side) * kLongestEntry, '\0');
  char* out = text.data();
  *out++ = '[';
  // 64-bit arithmetic: a point near the ends of the 32-bit range must not wrap into the copy.
  const std::int64_t width = grab.width, height = grab.height;
  const std::uint64_t size = grab.pixels.size();
  for (std::int64_t dy = -radius; dy <= radius; ++dy) {
    const std::int64_t py = y + dy - std::int64_t(grab.y);
    for (std::int64_t dx = -radius; dx <= radius; ++dx) {
      const std::int64_t px = x + dx - std::int64_t(grab.x);
      // Rows are stored bottom-up.
      const bool inside = px >= 0 && py >= 0 && px < width && py < height;
      const std::uint64_t i = inside ? static_cast<std::uint64_t>(((height - 1 - py) * width + px) * 4) : 0;
      if (!inside || i + 2 >= size) {
        out = std::copy_n("null,", 5, out);
        continue;
      }
      const std::uint8_t* p = grab.pixels.data() + i;
      const std::uint32_t colour = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      out = std::to_chars(out, out + kLongestEntry, colour).ptr;
      *out++ = ',';
    }
  }
  // The last entry's comma becomes the closing bracket.
  out[-1] = ']';
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace kivo
