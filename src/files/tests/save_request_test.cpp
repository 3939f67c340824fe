/*
 * Tests parse_save_request on save_file bodies: a 4-byte little-endian length N, then N path
 * bytes, then contents. A body is refused in these cases: it is shorter than 4 bytes, N runs past
 * its end, or the path bytes are not valid UTF-8 or hold a NUL. Otherwise the path comes back as a
 * string and the contents as a view of the remaining bytes.
 */
#include <gtest/gtest.h>

#include "files/save_request.h"
#include "files/tests/file_helpers.h"

namespace kivo::files {
namespace {

using testing::ByteVector;

ByteVector body_of(std::uint32_t length, const ByteVector& rest) { return testing::length_prefixed(length, rest); }

ByteVector bytes(std::string_view text) { return testing::text_bytes(text); }

struct MalformedCase {
  const char* what;
  ByteVector body;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.what; }

class MalformedSaveRequest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSaveRequest, IsRefused) { EXPECT_FALSE(parse_save_request(GetParam().body).has_value()); }

// In the 0xFFFFFFFC case, adding the 4 length bytes gives 2^32, which is 0 in 32-bit arithmetic,
// yet the body holds nothing after its length and must be refused. "sequence cut by the length"
// puts only the lead byte 0xC3 inside the path; the 0xA9 that would complete it lies outside.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedSaveRequest,
    ::testing::Values(MalformedCase{"empty", {}}, MalformedCase{"three bytes", {1, 0, 0}},
                      MalformedCase{"length past the end", body_of(10, bytes("/tmp/a"))},
                      MalformedCase{"length one past the end", body_of(8, bytes("/tmp/ab"))},
                      MalformedCase{"largest length, tiny body", body_of(0xFFFFFFFFu, bytes("abc"))},
                      MalformedCase{"length just under 2^32 with nothing after", body_of(0xFFFFFFFCu, {})},
                      MalformedCase{"invalid lead byte", body_of(3, {'a', 0xFF, 'b'})},
                      MalformedCase{"lone continuation byte", body_of(1, {0x80})},
                      MalformedCase{"truncated sequence", body_of(2, {'a', 0xC3})},
                      MalformedCase{"overlong slash", body_of(2, {0xC0, 0xAF})},
                      MalformedCase{"surrogate half", body_of(3, {0xED, 0xA0, 0x80})},
                      MalformedCase{"past U+10FFFF", body_of(4, {0xF4, 0x90, 0x80, 0x80})},
                      MalformedCase{"NUL inside the path", body_of(5, {'/', 'a', 0, 'b', 'c'})},
                      MalformedCase{"sequence cut by the length", body_of(1, {0xC3, 0xA9, 'x'})}),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores, so every other character
      // becomes '_': "length past the end" becomes length_past_the_end.
      std::string name = info.param.what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

struct WellFormedCase {
  const char* what;
  ByteVector body;
  std::string path;
  ByteVector contents;
};

TEST(SaveRequest, WellFormedBodiesGiveThePathAndTheRemainingBytesUnchanged) {
  // 0x0102 is 258: the body has 260 'p' bytes after the length, giving a 258-byte path and "pp" as
  // contents. The U+FFFF case shows a noncharacter is not refused.
  const WellFormedCase cases[] = {
      {"exactly 4 + N bytes", body_of(6, bytes("/tmp/a")), "/tmp/a", {}},
      {"contents follow", body_of(6, bytes("/tmp/aXYZ")), "/tmp/a", bytes("XYZ")},
      {"contents hold NUL and high bytes", body_of(1, {'a', 0, 0xFF, 0x80}), "a", {0, 0xFF, 0x80}},
      {"empty path", body_of(0, bytes("abc")), "", bytes("abc")},
      {"only the length, zero", body_of(0, {}), "", {}},
      {"multi-byte text", body_of(11, bytes("/tmp/\xC3\xA9\xF0\x9F\x8E\xA8")), "/tmp/\xC3\xA9\xF0\x9F\x8E\xA8", {}},
      {"noncharacter U+FFFF is still UTF-8", body_of(3, {0xEF, 0xBF, 0xBF, 1}), "\xEF\xBF\xBF", {1}},
      {"length bytes are little-endian", body_of(0x0102, ByteVector(0x0102 + 2, 'p')), std::string(0x0102, 'p'),
       bytes("pp")},
  };
  for (const auto& c : cases) {
    auto request = parse_save_request(c.body);
    ASSERT_TRUE(request.has_value()) << c.what;
    EXPECT_EQ(request->path, c.path) << c.what;
    EXPECT_EQ(ByteVector(request->contents.begin(), request->contents.end()), c.contents) << c.what;
  }
}

// Contents start at body.data() + 5, after the 4 length bytes and the 1-byte path. A request must
// not outlive the body it was parsed from.
TEST(SaveRequest, ContentsAreAViewIntoTheBodyNotACopy) {
  ByteVector body = body_of(1, bytes("a0123456789"));
  auto request = parse_save_request(body);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->contents.data(), body.data() + 5);
  EXPECT_EQ(request->contents.size(), 10u);
}

}  // namespace
}  // namespace kivo::files
