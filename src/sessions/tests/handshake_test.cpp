// The handshake's words: the host's judgement of hellos, on its own and over real
// connections to a hosted session, and the guest's reading of answers.
#include <gtest/gtest.h>

#include "sessions/handshake.h"
#include "sessions/tests/session_fixture.h"

namespace kivo {
namespace {

using namespace testing;

// Sixteen characters; every `{key}` in the table becomes this key, so each welcome row carries
// exactly the key the judgement is given.
constexpr std::string_view kKey = "abcdefgh23456789";

// One table row: `what` labels failures, and the hello may hold a `{key}` placeholder filled in
// per test.
struct HelloCase {
  const char* what;
  std::string hello;  // "{key}" stands for the session key
  std::optional<std::string_view> refusal;  // nothing: welcomed
};

// Replaces only the first `{key}`, whose length is 5, and returns text without one unchanged. For
// example, "KIVOS 7 {key}x" with kKey becomes "KIVOS 7 abcdefgh23456789x", while "KIVOS 7" stays
// as it is.
std::string with_key(std::string hello, std::string_view key) {
  auto at = hello.find("{key}");
  if (at != std::string::npos) hello.replace(at, 5, key);
  return hello;
}

// A function-local static, built once and shared by the plain judgement test and the test over
// connections, so both walk the same rows in the same order. Welcome rows are numbered by their
// position among welcome rows: the five here expect 1 to 5.
const std::vector<HelloCase>& hello_cases() {
  static const std::vector<HelloCase> cases = {
      {"plain", "KIVOS 7 {key}", std::nullopt},
      {"version with plus", "KIVOS +7 {key}", std::nullopt},
      {"version with leading zero", "KIVOS 07 {key}", std::nullopt},
      {"later words ignored", "KIVOS 7 {key} anything more", std::nullopt},
      {"trailing space", "KIVOS 7 {key} ", std::nullopt},
      {"lower-case token", "kivos 7 {key}", kNotHowKivosSaysHello},
      {"empty text", "", kNotHowKivosSaysHello},
      {"token alone", "KIVOS", kDifferentVersions},
      {"empty second word", "KIVOS  7 {key}", kDifferentVersions},
      {"other version", "KIVOS 8 {key}", kDifferentVersions},
      {"version above 32 bits", "KIVOS 4294967296 {key}", kDifferentVersions},
      {"lone plus", "KIVOS + {key}", kDifferentVersions},
      {"negative version", "KIVOS -7 {key}", kDifferentVersions},
      {"fractional version", "KIVOS 7.0 {key}", kDifferentVersions},
      {"no key", "KIVOS 7", kWrongKey},
      {"key with one character changed", "KIVOS 7 {key}x", kWrongKey},
      {"empty third word", "KIVOS 7  {key}", kWrongKey},
      {"wrong version and key: version decides", "KIVOS 8 wrongwrongwrongw", kDifferentVersions},
  };
  return cases;
}

TEST(HelloJudgement, Table) {
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> next{1};
  // Counts welcome rows only, so after the table it is 6, the value the host's counter must have
  // reached if refusals never took a number.
  std::uint32_t expected_id = 1;
  for (const auto& c : hello_cases()) {
    std::string hello = with_key(c.hello, kKey);
    // As written, the row's hello adds a character after the key. This swaps it for a text of the
    // same length whose last byte differs, so the byte comparison is tested rather than the
    // length.
    if (std::string_view(c.what) == "key with one character changed") hello = "KIVOS 7 abcdefgh2345678x";
    HelloVerdict verdict = judge_hello(hello, kKey, stop, next);
    if (c.refusal) {
      // ASSERT rather than EXPECT, so std::get below never throws on the other alternative.
      ASSERT_TRUE(std::holds_alternative<Refusal>(verdict)) << c.what;
      EXPECT_EQ(std::get<Refusal>(verdict).reason, *c.refusal) << c.what;
    } else {
      ASSERT_TRUE(std::holds_alternative<Welcome>(verdict)) << c.what;
      // Post-increment: the first welcome row expects 1, the next 2, and so on.
      EXPECT_EQ(std::get<Welcome>(verdict).id, expected_id++) << c.what;
    }
  }
  EXPECT_EQ(next.load(), expected_id) << "a refusal took a number";
}

TEST(HelloJudgement, KeyMissingACharacterOrLongerIsWrong) {
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> next{1};
  // The cases are a key one character short (15), one character long (17), and no key at all. With
  // no key, the hello ends in a space before an empty third word.
  for (std::string key : {std::string(kKey.substr(1)), std::string(kKey) + "a", std::string()}) {
    auto verdict = judge_hello("KIVOS 7 " + key, kKey, stop, next);
    ASSERT_TRUE(std::holds_alternative<Refusal>(verdict));
    EXPECT_EQ(std::get<Refusal>(verdict).reason, kWrongKey);
  }
}

// The stop flag is already set, so a hello that would be welcomed is refused instead. The counter
// starts at 5 to show it is left alone rather than reset.
TEST(HelloJudgement, AfterStopAValidHelloIsRefusedAndTakesNoNumber) {
  std::atomic<bool> stop{true};
  std::atomic<std::uint32_t> next{5};
  auto verdict = judge_hello("KIVOS 7 " + std::string(kKey), kKey, stop, next);
  ASSERT_TRUE(std::holds_alternative<Refusal>(verdict));
  EXPECT_EQ(std::get<Refusal>(verdict).reason, kStoppedHosting);
  EXPECT_EQ(next.load(), 5u);
  // Earlier checks still come first.
  EXPECT_EQ(std::get<Refusal>(judge_hello("KIVOS 7 nope", kKey, stop, next)).reason, kWrongKey);
}

// Answers are "WELCOME " plus the decimal id, or "REFUSED " plus the reason verbatim. A hello is
// "KIVOS 7 " plus the key.
TEST(HelloJudgement, AnswerTexts) {
  EXPECT_EQ(answer_text(Welcome{12}), "WELCOME 12");
  EXPECT_EQ(answer_text(Refusal{kWrongKey}), "REFUSED the key in that join code is wrong");
  EXPECT_EQ(hello_text("k"), "KIVOS 7 k");
}

TEST(AnswerReading, Table) {
  struct Case {
    std::string answer;
    // The alternatives are compared by index() below, so their order must match that of
    // read_answer's result.
    std::variant<Welcomed, Refused, NotAHost, NotUnderstood> expected;
  };
  // Rows whose prefix is right but whose number has an extra space, overflows or is missing read
  // as NotUnderstood. A missing space after the word, or a different case, reads as NotAHost. A
  // refusal's reason is everything after the first space, spaces included.
  const std::vector<Case> cases = {
      {"WELCOME 3", Welcomed{3}},
      {"WELCOME +3", Welcomed{3}},
      {"WELCOME 4294967295", Welcomed{4294967295u}},
      {"WELCOME 3 ", NotUnderstood{}},
      {"WELCOME  3", NotUnderstood{}},
      {"WELCOME 4294967296", NotUnderstood{}},
      {"WELCOME ", NotUnderstood{}},
      {"WELCOME", NotAHost{}},
      {"welcome 3", NotAHost{}},
      {"REFUSED ", Refused{""}},
      {"REFUSED the host has stopped hosting", Refused{"the host has stopped hosting"}},
      {"REFUSED  two  spaces ", Refused{" two  spaces "}},
      {"HELLO 3", NotAHost{}},
      {"WELCOMES 3", NotAHost{}},
      {"", NotAHost{}},
  };
  for (const auto& c : cases) {
    auto reading = read_answer(c.answer);
    // Only the alternative is checked for every row. The id and reason are compared just for the
    // two kinds that carry one.
    ASSERT_EQ(reading.index(), c.expected.index()) << '"' << c.answer << '"';
    if (auto* w = std::get_if<Welcomed>(&reading)) {
      EXPECT_EQ(w->id, std::get<Welcomed>(c.expected).id);
    }
    if (auto* r = std::get_if<Refused>(&reading)) {
      EXPECT_EQ(r->reason, std::get<Refused>(c.expected).reason);
    }
  }
}

// Each row differs in one way: the last byte, the first byte, or length alone. Two empty keys
// match.
TEST(KeysMatch, ComparesLengthAndEveryByte) {
  EXPECT_TRUE(keys_match("abc", "abc"));
  EXPECT_FALSE(keys_match("abd", "abc"));
  EXPECT_FALSE(keys_match("xbc", "abc"));
  EXPECT_FALSE(keys_match("ab", "abc"));
  EXPECT_TRUE(keys_match("", ""));
}

// The same table against a hosted session, over real connections: every welcome takes the
// next number, refusals take none.
class HostedHello : public SessionTest {};

// The same rows against a real host with a fresh key. The welcome answers must read "WELCOME 1" to
// "WELCOME 5" in table order.
TEST_F(HostedHello, TableOverConnections) {
  HostingInfo info = host();
  std::uint32_t expected_id = 1;
  for (const auto& c : hello_cases()) {
    std::string hello = with_key(c.hello, info.key);
    if (std::string_view(c.what) == "key with one character changed") {
      // Flips the last character to 'a' or 'b', whichever differs from it. The hello keeps the
      // key's length and always differs, even when the key already ends in 'a'.
      hello = "KIVOS 7 " + info.key;
      hello.back() = hello.back() == 'a' ? 'b' : 'a';
    }
    auto answer = say_hello(info.port, hello);
    ASSERT_TRUE(std::holds_alternative<std::string>(answer)) << c.what;
    // A refusal's text on the wire is "REFUSED " followed by the same reason string the judgement
    // returns.
    if (c.refusal)
      EXPECT_EQ(std::get<std::string>(answer), "REFUSED " + std::string(*c.refusal)) << c.what;
    else
      EXPECT_EQ(std::get<std::string>(answer), "WELCOME " + std::to_string(expected_id++)) << c.what;
  }
}

TEST_F(HostedHello, HelloFinishedAfterTheHostLeftIsRefused) {
  HostingInfo info = host();
  SocketHandle guest = connect_loopback(info.port);
  ASSERT_TRUE(guest.valid());
  std::string hello = "KIVOS 7 " + info.key;
  // A four-byte big-endian length header, with only the low byte set, then the hello. This holds
  // only while the hello is under 256 bytes.
  std::string frame = std::string{0, 0, 0, char(hello.size())} + hello;
  // Sends the header and the first two bytes of the hello, so the connection is accepted and a
  // hello read is under way before the host leaves.
  ASSERT_EQ(send(guest.get(), frame.data(), 6, 0), 6);
  std::this_thread::sleep_for(300ms);  // the accept thread polls every 50 ms
  // The host leaves between the two halves. The rest of the hello still reaches a reader that
  // answers, and the judgement then sees the stop flag set.
  leave_session();
  ASSERT_EQ(send(guest.get(), frame.data() + 6, frame.size() - 6, 0), ssize_t(frame.size() - 6));
  // Bounds the read, so a host that never answers fails the test instead of hanging it.
  set_receive_limit(guest.get(), 5000ms);
  auto answer = read_frame(guest.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<std::string>(answer));
  EXPECT_EQ(std::get<std::string>(answer), "REFUSED the host has stopped hosting");
}

}  // namespace
}  // namespace kivo
