// The name of a handoff through a shared buffer: which buffer, which lease of it, and how many
// bytes from its start. It travels as text between the page's process and the host
// ("<buffer>.<lease>.<length>", decimal), and the host reads it as untrusted input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

struct Handoff {
  std::uint64_t buffer = 0;
  std::uint64_t lease = 0;
  std::uint64_t length = 0;
  bool operator==(const Handoff&) const = default;
};

std::string handoff_name(const Handoff& handoff);

// Nothing unless the text is exactly three decimal numbers that fit 64 bits, separated by dots.
std::optional<Handoff> parse_handoff(std::string_view text);

}  // namespace kivo::platform
