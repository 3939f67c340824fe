#include "platform/base/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kivo {

std::optional<Failure> write_through(std::span<const std::uint8_t> bytes, const WriteSome& write_some) {
  // One call moves at most about 2 GiB on Linux; larger buffers take several.
  constexpr std::size_t kLargestWrite = std::size_t(1) << 30;
  while (!bytes.empty()) {
    ssize_t written = write_some(bytes.data(), std::min(bytes.size(), kLargestWrite));
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{system_error_text(errno)};
    }
    // Nothing taken and no error: asking again would spin, so the write has failed.
    if (written == 0) return Failure{"failed to write whole buffer"};
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<Failure> write_all(int fd, std::span<const std::uint8_t> bytes) {
  return write_through(bytes, [fd](const std::uint8_t* data, std::size_t size) { return ::write(fd, data, size); });
}

std::optional<Failure> send_all(int fd, std::span<const std::uint8_t> bytes, int flags) {
  return write_through(bytes, [fd, flags](const std::uint8_t* data, std::size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL | flags);
  });
}

}  // namespace kivo
