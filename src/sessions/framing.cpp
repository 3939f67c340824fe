#include "sessions/framing.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/socket.h>

#include "platform/base/utf8.h"
#include "platform/base/write_all.h"

namespace kivo {

namespace {

constexpr const char* kEndOfStream = "the connection ended";
// The first piece of a frame's text that is read; each later piece is twice the one before.
constexpr std::size_t kFirstPiece = 64 * 1024;

std::optional<Failure> send_bytes(int fd, const char* data, std::size_t size, int flags = 0) {
  return send_all(fd, {reinterpret_cast<const std::uint8_t*>(data), size}, flags);
}

std::optional<Failure> receive_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::recv(fd, data, size, 0);
    if (got == 0) return Failure{kEndOfStream};
    if (got < 0) {
      if (errno == EINTR) continue;
      // A read on a connection this side shut down is its end, not a failure of the system.
      if (errno == ESHUTDOWN) return Failure{kEndOfStream};
      return Failure{system_error_text(errno)};
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Failure> write_frame(int fd, std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return Failure{"message too long"};
  auto length = static_cast<std::uint32_t>(text.size());
  const char header[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                          static_cast<char>(length >> 8), static_cast<char>(length)};
  // MSG_MORE holds the length back until the text's write, so a small frame leaves as one
  // segment rather than two; the text's write (without it) sends both at once.
  if (auto failed = send_bytes(fd, header, sizeof header, text.empty() ? 0 : MSG_MORE)) return failed;
  return send_bytes(fd, text.data(), text.size());
}

Result<std::string> read_frame(int fd, std::uint32_t limit) {
  unsigned char header[4];
  if (auto failed = receive_exactly(fd, reinterpret_cast<char*>(header), sizeof header)) return *failed;
  std::uint32_t length = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                         (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
  if (length > limit) return Failure{"a message too large to be real"};
  // The whole length is reserved at once, as address space only: the system gives a page its
  // memory when the first byte lands in it, so a peer that announces a large frame and sends
  // nothing costs next to nothing, and the text is read straight into its final place with no
  // copy as it grows. Only the piece about to be read is made part of the text (and so written).
  std::string text;
  text.reserve(length);
  std::size_t piece = kFirstPiece;
  while (text.size() < length) {
    std::size_t have = text.size();
    text.resize(have + std::min<std::size_t>(length - have, piece));
    if (auto failed = receive_exactly(fd, text.data() + have, text.size() - have)) return *failed;
    piece *= 2;
  }
  if (!is_valid_utf8(text)) return Failure{"a message that is not text"};
  return text;
}

}  // namespace kivo
