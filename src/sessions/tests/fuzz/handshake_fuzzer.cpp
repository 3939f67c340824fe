// libFuzzer target for the handshake's text work: the host's judgement of any hello, the
// guest's reading of any answer and the text check of every frame, with the properties each
// must keep.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/utf8.h"
#include "sessions/handshake.h"

namespace {

constexpr std::string_view kKey = "abcdefgh23456789";

void check(bool ok) {
  if (!ok) std::abort();
}

// A plain decoder, written differently from the validator: decode each code point, then
// reject overlong forms, surrogates and values above U+10FFFF.
bool reference_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c >> 6) != 0x2) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace kivo;

  // The judgement: a welcome needs the token, the version and the key, and takes one number.
  for (bool stopped : {false, true}) {
    std::atomic<bool> stop{stopped};
    std::atomic<std::uint32_t> next{1};
    HelloVerdict verdict = judge_hello(text, kKey, stop, next);
    if (const auto* welcome = std::get_if<Welcome>(&verdict)) {
      check(!stopped && welcome->id == 1 && next.load() == 2);
      check(text.substr(0, 6) == "KIVOS ");
      check(text.find(kKey) != std::string_view::npos);
      check(read_answer(answer_text(verdict)).index() == 0);
    } else {
      check(next.load() == 1);
      auto reason = std::get<Refusal>(verdict).reason;
      check(reason == kNotHowKivosSaysHello || reason == kDifferentVersions || reason == kWrongKey ||
            reason == kStoppedHosting);
      auto reading = read_answer(answer_text(verdict));
      check(std::holds_alternative<Refused>(reading) && std::get<Refused>(reading).reason == reason);
    }
  }

  // The answer: a welcome's number prints back to the same digits, less a '+' and leading zeros.
  AnswerReading reading = read_answer(text);
  if (const auto* welcomed = std::get_if<Welcomed>(&reading)) {
    check(text.substr(0, 8) == "WELCOME ");
    check(parse_decimal_u32(text.substr(8)) == welcomed->id);
  } else if (const auto* refused = std::get_if<Refused>(&reading)) {
    check(text.substr(0, 8) == "REFUSED " && refused->reason == text.substr(8));
  }

  check(kivo::is_valid_utf8(text) == reference_utf8(text));

  // Every decimal accepted is one a 32-bit number holds.
  if (auto n = parse_decimal_u32(text)) check(std::to_string(*n).size() <= 10);
  return 0;
}
