#include "files/save_request.h"

#include <glib.h>

namespace kivo::files {

std::optional<SaveRequest> parse_save_request(std::span<const std::uint8_t> body) {
  constexpr std::size_t kLengthBytes = 4;
  if (body.size() < kLengthBytes) return std::nullopt;
  std::size_t length = std::size_t(body[0]) | std::size_t(body[1]) << 8 | std::size_t(body[2]) << 16 |
                       std::size_t(body[3]) << 24;
  // Compared as what remains, so a huge N cannot overflow the sum.
  if (length > body.size() - kLengthBytes) return std::nullopt;
  // The path is checked in a copy of its own: the body may lie in memory the page still writes.
  std::string path(reinterpret_cast<const char*>(body.data() + kLengthBytes), length);
  // GLib's check also refuses NUL bytes.
  if (!g_utf8_validate_len(path.data(), static_cast<gssize>(path.size()), nullptr)) return std::nullopt;
  return SaveRequest{std::move(path), body.subspan(kLengthBytes + length)};
}

}  // namespace kivo::files
