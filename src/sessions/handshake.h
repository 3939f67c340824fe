// The handshake's words: the guest's hello, the host's judgement of it, its answer, and the
// guest's reading of that answer. Pure text work, so it can be fuzzed on its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kivo {

using PeerId = std::uint32_t;

inline constexpr std::uint32_t PROTOCOL_VERSION = 7;
inline constexpr std::string_view HELLO_TOKEN = "KIVOS";

inline constexpr std::string_view kNotHowKivosSaysHello = "that is not how Kivos says hello";
inline constexpr std::string_view kDifferentVersions =
    "this Kivo and the host's are different versions - update both to the same one";
inline constexpr std::string_view kWrongKey = "the key in that join code is wrong";
inline constexpr std::string_view kStoppedHosting = "the host has stopped hosting";

// One or more ASCII digits with at most one leading '+', no larger than 4,294,967,295.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view word);

// Equal length and bytes; the time taken does not depend on where two keys of one length differ.
bool keys_match(std::string_view given, std::string_view key);

struct Welcome {
  PeerId id;
};
struct Refusal {
  std::string_view reason;
};
using HelloVerdict = std::variant<Welcome, Refusal>;

// The host's judgement: the first failing check decides; a welcome takes the next number.
HelloVerdict judge_hello(std::string_view hello, std::string_view key, const std::atomic<bool>& stop,
                         std::atomic<std::uint32_t>& next_peer_id);

// "KIVOS 7 <key>"
std::string hello_text(std::string_view key);
// "WELCOME <id>" or "REFUSED <reason>"
std::string answer_text(const HelloVerdict& verdict);

// The guest's reading of the host's answer.
struct Welcomed {
  PeerId id;
};
struct Refused {
  std::string reason;
};
struct NotAHost {};      // no space, or a head that is neither WELCOME nor REFUSED
struct NotUnderstood {};  // WELCOME followed by something that is not a number
using AnswerReading = std::variant<Welcomed, Refused, NotAHost, NotUnderstood>;

AnswerReading read_answer(std::string_view answer);

}  // namespace kivo
