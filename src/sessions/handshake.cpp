/*
 * Builds and reads the handshake texts. The guest sends its hello, judge_hello checks it word by
 * word, and answer_text turns the verdict into WELCOME or REFUSED, which read_answer turns back
 * into a reading on the guest's side.
 */
#include "sessions/handshake.h"

#include <array>

namespace kivo {

std::optional<std::uint32_t> parse_decimal_u32(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    // Checked after every digit, so the 64-bit value never passes 4294967295·10+9. Zeros keep the
    // value at 0, so "0007" reads as 7, and a "+" alone is refused.
    if (value > 0xFFFF'FFFFull) return std::nullopt;  // leading zeros never get here
  }
  return static_cast<std::uint32_t>(value);
}

bool keys_match(std::string_view given, std::string_view key) {
  // The key's length is no secret (always 16); its bytes are. Accumulate every difference so a
  // guest cannot learn from the answer's timing how many leading characters were right.
  if (given.size() != key.size()) return false;
  // volatile makes each byte's comparison a real read and write, so the loop covers the whole key.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    difference = difference | static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

HelloVerdict judge_hello(std::string_view hello, std::string_view key, const std::atomic<bool>& stop,
                         std::atomic<std::uint32_t>& next_peer_id) {
  // The first three words at single spaces; later words do not matter.
  std::array<std::optional<std::string_view>, 3> words;
  std::string_view rest = hello;
  // Words are split at each single space, so a double space yields an empty word, and "KIVOS 7"
  // leaves the third word unset and is refused for its key.
  for (auto& word : words) {
    auto space = rest.find(' ');
    word = rest.substr(0, space);
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  if (words[0] != HELLO_TOKEN) return Refusal{kNotHowKivosSaysHello};
  if (!words[1] || parse_decimal_u32(*words[1]) != PROTOCOL_VERSION) return Refusal{kDifferentVersions};
  if (!words[2] || !keys_match(*words[2], key)) return Refusal{kWrongKey};
  if (stop.load()) return Refusal{kStoppedHosting};
  // fetch_add returns the number before the increment, so each welcome gets a distinct id.
  return Welcome{next_peer_id.fetch_add(1)};
}

std::string hello_text(std::string_view key) {
  std::string text(HELLO_TOKEN);
  text += ' ';
  text += std::to_string(PROTOCOL_VERSION);
  text += ' ';
  text += key;
  return text;
}

std::string answer_text(const HelloVerdict& verdict) {
  if (auto* welcome = std::get_if<Welcome>(&verdict)) return "WELCOME " + std::to_string(welcome->id);
  return "REFUSED " + std::string(std::get<Refusal>(verdict).reason);
}

AnswerReading read_answer(std::string_view answer) {
  auto space = answer.find(' ');
  // Both heads are seven letters long, so the first space must sit at index 7. A "REFUSED " with
  // nothing after it still reads as a refusal, with an empty reason.
  if (space == std::string_view::npos || space != 7) return NotAHost{};
  std::string_view head = answer.substr(0, space);
  std::string_view rest = answer.substr(space + 1);
  if (head == "WELCOME") {
    // The rest must be digits alone, so "WELCOME 12 x" is not understood.
    if (auto id = parse_decimal_u32(rest)) return Welcomed{*id};
    return NotUnderstood{};
  }
  if (head == "REFUSED") return Refused{std::string(rest)};
  return NotAHost{};
}

}  // namespace kivo
