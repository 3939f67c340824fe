/*
 * Thin wrappers over fcntl and setsockopt for session sockets. Failures come back as a Failure
 * carrying errno's text, except in shut_down and set_no_delay, which ignore errors.
 */
#include "sessions/socket_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo {

Result<SocketHandle> SocketHandle::duplicate() const {
  // The copy refers to the same open socket and is close-on-exec, so a shutdown through either
  // handle affects both.
  int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Failure{system_error_text(errno)};
  return SocketHandle(copy);
}

void SocketHandle::shut_down() const {
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

std::optional<Failure> set_blocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Failure{system_error_text(errno)};
  int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  // The second fcntl is skipped when the flag already has the wanted value.
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) return Failure{system_error_text(errno)};
  return std::nullopt;
}

std::optional<Failure> set_receive_limit(int fd, std::optional<std::chrono::milliseconds> limit) {
  timeval tv{};  // zero: no limit
  if (limit) {
    // A zero or negative limit becomes 1 ms, since a zero timeval would mean no limit at all. For
    // example, 2500 ms becomes 2 s and 500000 us.
    auto ms = limit->count() > 0 ? limit->count() : 1;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  }
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) return Failure{system_error_text(errno)};
  return std::nullopt;
}

void set_no_delay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace kivo
