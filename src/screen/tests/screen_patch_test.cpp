/*
 * Tests patch_json_around and refuse_patch_radius on screen copies built in memory. A patch is the
 * square of side 2·radius+1 around a screen point. It is read from its top row down and left to
 * right, and each entry is a colour 0xRRGGBB, or null where the point lies outside the copy or
 * past the end of its buffer. grab_of writes pixels the way a copy stores them, four bytes each
 * with blue first and rows from the bottom up, so tests can name pixels by column and row from the
 * top-left.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "screen/screen_patch.h"

namespace kivo {
namespace {

// One colour as 0xRRGGBB, or nothing where the square leaves the copy.
using PatchEntry = std::optional<std::uint32_t>;
constexpr PatchEntry kNull = std::nullopt;

// The patch's text read back into its entries; the text must be compact JSON.
std::vector<PatchEntry> patch_around(const ScreenGrab& grab, std::int32_t x, std::int32_t y, std::int32_t radius) {
  const std::string text = patch_json_around(grab, x, y, radius);
  const nlohmann::json parsed = nlohmann::json::parse(text);
  // Parsing and dumping again reproduces the text byte for byte only when the text is compact
  // JSON.
  EXPECT_EQ(parsed.dump(), text);
  std::vector<PatchEntry> entries;
  for (const auto& entry : parsed) entries.push_back(entry.is_null() ? kNull : PatchEntry(entry.get<std::uint32_t>()));
  return entries;
}

// A copy whose pixel at (column, row), counted from its top-left, is colour(column, row).
template <class Colour>
ScreenGrab grab_of(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Colour colour) {
  ScreenGrab grab{std::vector<std::uint8_t>(std::size_t(width) * height * 4), x, y, width, height};
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      std::uint32_t v = colour(column, row);
      // Screen row r goes to stored row height-1-r: in a copy two rows high, row 0 starts after
      // the whole bottom row.
      std::uint8_t* p = grab.pixels.data() + (std::size_t(height - 1 - row) * width + column) * 4;
      p[0] = v & 0xff;
      p[1] = (v >> 8) & 0xff;
      p[2] = (v >> 16) & 0xff;
      p[3] = 0x5a;  // the fourth byte is never read
    }
  return grab;
}

// Distinct and non-zero for every pixel of a copy under 4095 columns wide: column 1, row 0 gives
// 0x1002.
std::uint32_t numbered(int column, int row) { return std::uint32_t(0x1000 * (row + 1) + column + 1); }

TEST(PatchAround, ReadsBlueGreenRedFromRowsStoredBottomUp) {
  // 2 × 2, bytes exactly as a copy stores them: the lowest screen row comes first.
  ScreenGrab grab{{0x03, 0x02, 0x01, 0, /**/ 0x06, 0x05, 0x04, 0,    // bottom row
                   0x00, 0x00, 0xff, 0, /**/ 0xff, 0x00, 0x00, 0},  // top row: red, blue
                  0, 0, 2, 2};
  // Pixel (0, 0) is the first pixel of the stored top row, bytes 00 00 ff, so blue 0, green 0 and
  // red 0xff give 0xFF0000 = 16711680.
  EXPECT_EQ(patch_around(grab, 0, 0, 0), std::vector<PatchEntry>{16711680});
  EXPECT_EQ(patch_around(grab, 1, 0, 0), std::vector<PatchEntry>{255});
  EXPECT_EQ(patch_around(grab, 0, 1, 0), std::vector<PatchEntry>{0x010203});
  EXPECT_EQ(patch_around(grab, 1, 1, 0), std::vector<PatchEntry>{0x040506});
}

TEST(PatchAround, SquaresAroundPointsOfACopyWithANegativeOrigin) {
  // Screen points x in -2..0, y in -1..0.
  const ScreenGrab grab = grab_of(-2, -1, 3, 2, numbered);
  // Screen point (x, y) is column x+2, row y+1 of this copy.
  const auto c = [](int column, int row) -> PatchEntry { return numbered(column, row); };
  struct Case {
    const char* what;
    std::int32_t x, y, radius;
    std::vector<PatchEntry> expected;
  };
  // At the top-left corner with radius 1, the patch's top row (y = -2) and left column (x = -3)
  // lie outside, leaving nulls around four real pixels. At INT_MAX or INT_MIN the square reaches
  // one past the 32-bit range, and each entry must still be null rather than wrapping into the
  // copy. A negative radius gives an empty patch.
  const Case cases[] = {
      {"centre of the top row", -1, -1, 0, {c(1, 0)}},
      {"the origin reads the first column", -2, -1, 0, {c(0, 0)}},
      {"top-left corner, radius 1", -2, -1, 1, {kNull, kNull, kNull, kNull, c(0, 0), c(1, 0), kNull, c(0, 1), c(1, 1)}},
      {"bottom-right corner, radius 1", 0, 0, 1, {c(1, 0), c(2, 0), kNull, c(1, 1), c(2, 1), kNull, kNull, kNull, kNull}},
      {"middle of the bottom edge, radius 1", -1, 0, 1,
       {c(0, 0), c(1, 0), c(2, 0), c(0, 1), c(1, 1), c(2, 1), kNull, kNull, kNull}},
      {"the whole copy and a border", -1, 0, 2,
       {kNull, kNull, kNull, kNull, kNull,  //
        kNull, c(0, 0), c(1, 0), c(2, 0), kNull,  //
        kNull, c(0, 1), c(1, 1), c(2, 1), kNull,  //
        kNull, kNull, kNull, kNull, kNull,  //
        kNull, kNull, kNull, kNull, kNull}},
      {"right of the copy", 1, 0, 0, {kNull}},
      {"below the copy", -1, 1, 0, {kNull}},
      {"far outside", 5000, -5000, 1, std::vector<PatchEntry>(9, kNull)},
      {"near the largest coordinate", INT_MAX, INT_MAX, 1, std::vector<PatchEntry>(9, kNull)},
      {"near the smallest coordinate", INT_MIN, INT_MIN, 1, std::vector<PatchEntry>(9, kNull)},
      {"radius -1", -1, -1, -1, {}},
      {"the smallest radius", -1, -1, INT_MIN, {}},
  };
  for (const auto& t : cases) EXPECT_EQ(patch_around(grab, t.x, t.y, t.radius), t.expected) << t.what;
}

TEST(PatchAround, TheCentreOfARadiusFourPatchIsEntryForty) {
  const ScreenGrab grab = grab_of(10, 20, 30, 30, numbered);
  // Point (25, 35) is column 15, row 15 of a copy at (10, 20); radius 4 gives a 9 × 9 patch whose
  // centre is entry 4·9+4 = 40.
  auto entries = patch_around(grab, 25, 35, 4);
  ASSERT_EQ(entries.size(), 81u);
  EXPECT_EQ(entries[40], PatchEntry(numbered(15, 15)));
  // Entry 0 is the corner (21, 31), which is column 11, row 11; entry 80 is (29, 39), which is
  // column 19, row 19.
  EXPECT_EQ(entries[0], PatchEntry(numbered(11, 11)));
  EXPECT_EQ(entries[80], PatchEntry(numbered(19, 19)));
}

TEST(PatchAround, AShortBufferGivesNullsInsteadOfReadingPastIt) {
  ScreenGrab grab = grab_of(0, 0, 2, 2, numbered);
  grab.pixels.resize(6);  // only the bottom row's first pixel and part of its second
  // The bottom row is stored first, so pixel (0, 1) lies whole in bytes 0–3, while (1, 1) has only
  // two of its bytes and the top row has none.
  EXPECT_EQ(patch_around(grab, 0, 1, 0), std::vector<PatchEntry>{numbered(0, 1)});
  for (auto [x, y] : {std::pair{1, 1}, {0, 0}, {1, 0}})
    EXPECT_EQ(patch_around(grab, x, y, 0), std::vector<PatchEntry>{kNull}) << x << "," << y;
}

TEST(PatchJson, WritesCompactDigitsAndNulls) {
  // Top row: white, none of the copy; bottom row: black, pure red.
  const ScreenGrab grab{{0, 0, 0, 0, /**/ 0x00, 0x00, 0xff, 0,  //
                         0xff, 0xff, 0xff, 0, /**/ 0xff, 0xff, 0xff, 0},
                        0, 0, 2, 2};
  // A negative radius writes an empty array, a point outside the copy writes null, and colours are
  // plain decimal numbers: white 0xFFFFFF is 16777215 and black is 0.
  EXPECT_EQ(patch_json_around(grab, 0, 0, -1), "[]");
  EXPECT_EQ(patch_json_around(grab, 0, 0, 0), "[16777215]");
  EXPECT_EQ(patch_json_around(grab, -5, 0, 0), "[null]");
  EXPECT_EQ(patch_json_around(grab, 1, 1, 0), "[16711680]");
  EXPECT_EQ(patch_json_around(grab, 0, 1, 0), "[0]");
}

TEST(PatchRadius, APatchWithMoreEntriesThanTheCopyHasPixelsOrThan2To20IsRefused) {
  struct Case {
    std::int32_t width, height, radius;
    std::optional<std::string> refusal;
  };
  // Entries are (2·radius+1)²: radius 511 gives 1023² = 1046529, within 2²⁰ = 1048576, and 512
  // gives 1025² = 1050625. When both limits are passed, as with radius 720 on 1920 × 1080 (2076481
  // entries against 2073600 pixels), the screen-copy message is the one given. Radius INT32_MAX
  // gives 4294967295², which still fits in 64 bits. A patch equal in size to the copy, 9 entries
  // on 3 × 3, passes.
  const Case cases[] = {
      {1920, 1080, 4, std::nullopt},
      {1920, 1080, 511, std::nullopt},  // 1023² entries, the largest patch
      {1920, 1080, 512, "a patch of 1050625 entries is more than the 1048576 a patch may have"},
      {1920, 1080, 719, "a patch of 2070721 entries is more than the 1048576 a patch may have"},
      {3840, 2160, 1439, "a patch of 8288641 entries is more than the 1048576 a patch may have"},
      {7680, 4320, 2879, "a patch of 33166081 entries is more than the 1048576 a patch may have"},
      {1100, 900, 511, "a patch of 1046529 entries is larger than the screen copy of 990000 pixels"},
      {1920, 1080, 720, "a patch of 2076481 entries is larger than the screen copy of 2073600 pixels"},
      {1920, 1080, 23000, "a patch of 2116092001 entries is larger than the screen copy of 2073600 pixels"},
      {1920, 1080, INT32_MAX, "a patch of 18446744065119617025 entries is larger than the screen copy of 2073600 pixels"},
      {1920, 1080, -1, std::nullopt},
      {1920, 1080, INT32_MIN, std::nullopt},
      {3, 3, 1, std::nullopt},
      {3, 3, 2, "a patch of 25 entries is larger than the screen copy of 9 pixels"},
      {1, 1, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    ScreenGrab grab{{}, 0, 0, c.width, c.height};
    EXPECT_EQ(refuse_patch_radius(grab, c.radius), c.refusal) << c.width << "x" << c.height << " r " << c.radius;
  }
}

}  // namespace
}  // namespace kivo
