// One owned descriptor of a session socket. A connection may be reached through several
// duplicates; closing one leaves the connection up, shutting it down through any ends it for all.
#pragma once

#include <chrono>
#include <optional>

#include "platform/base/command_error.h"
#include "platform/unique_fd.h"

namespace kivo {

class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int fd) : fd_(fd) {}

  int get() const { return fd_.get(); }
  bool valid() const { return bool(fd_); }
  void reset() { fd_.reset(); }

  // Another handle of the same socket, or the system error's text.
  Result<SocketHandle> duplicate() const;
  // Ends reading and writing in both directions on every handle; failures do not matter here.
  void shut_down() const;

 private:
  UniqueFd fd_;
};

// Each answers the system error's text on failure.
std::optional<Failure> set_blocking(int fd, bool blocking);
// No limit when `limit` is empty: reads then wait without end.
std::optional<Failure> set_receive_limit(int fd, std::optional<std::chrono::milliseconds> limit);
// Frames go out as two writes; without Nagle both leave at once. A failure only costs latency.
void set_no_delay(int fd);

}  // namespace kivo
