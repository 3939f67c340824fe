// libFuzzer target for the handshake's text work: the host's judgement of any hello and the
// guest's reading of any answer, with the properties each must keep.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sessions/handshake.h"

namespace {

constexpr std::string_view kKey = "abcdefgh23456789";

void check(bool ok) {
  if (!ok) std::abort();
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

  // Every decimal accepted is one a 32-bit number holds.
  if (auto n = parse_decimal_u32(text)) check(std::to_string(*n).size() <= 10);
  return 0;
}
