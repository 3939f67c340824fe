#include "platform/handoff.h"

#include <charconv>

namespace kivo::platform {

std::string handoff_name(const Handoff& handoff) {
  return std::to_string(handoff.buffer) + "." + std::to_string(handoff.lease) + "." + std::to_string(handoff.length);
}

namespace {

// One decimal field up to `end` (a dot or the end of the text); no sign, no spaces, no overflow.
bool read_field(std::string_view& text, std::uint64_t& value, bool last) {
  std::size_t end = last ? text.size() : text.find('.');
  if (end == std::string_view::npos || end == 0 || end > 20) return false;
  for (std::size_t i = 0; i < end; i++)
    if (text[i] < '0' || text[i] > '9') return false;
  auto [ptr, error] = std::from_chars(text.data(), text.data() + end, value);
  if (error != std::errc() || ptr != text.data() + end) return false;
  text.remove_prefix(last ? end : end + 1);
  return true;
}

}  // namespace

std::optional<Handoff> parse_handoff(std::string_view text) {
  Handoff handoff;
  if (!read_field(text, handoff.buffer, false) || !read_field(text, handoff.lease, false) ||
      !read_field(text, handoff.length, true))
    return std::nullopt;
  return handoff;
}

}  // namespace kivo::platform
