// The UTF-8 check (every session frame takes it), with invalid bytes at every position relative to the
// 64-byte and 8-byte ASCII fast paths.
#include <gtest/gtest.h>

#include "platform/base/utf8.h"

namespace kivo {
namespace {

TEST(Utf8, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {std::string("\0", 1), true},
      {"plain ascii", true},
      {"\xc3\xa9", true},                  // é
      {"\xe2\x82\xac", true},              // €
      {"\xf0\x9f\x8e\xa8", true},          // 🎨
      {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
      {"\xed\x9f\xbf", true},              // U+D7FF
      {"\xc0\xaf", false},                 // overlong /
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},             // overlong
      {"\xf0\x8f\xbf\xbf", false},         // overlong
      {"\xed\xa0\x80", false},             // surrogate
      {"\xf4\x90\x80\x80", false},         // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},                     // lone continuation
      {"\xc3", false},                     // cut short
      {"\xe2\x82", false},
      {"\xf0\x9f\x8e", false},
      {"\xc3\x28", false},                 // continuation missing
      {"\xff", false},
  };
  for (const auto& [text, valid] : cases) {
    for (std::size_t before : {0u, 1u, 7u, 8u, 9u, 16u, 23u, 63u, 64u, 65u, 71u, 127u, 130u}) {
      for (std::size_t after : {0u, 8u, 13u, 64u, 70u}) {
        std::string framed = std::string(before, 'a') + text + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(framed), valid) << before << " + " << testing::PrintToString(text) << " + " << after;
      }
    }
  }
}

}  // namespace
}  // namespace kivo
