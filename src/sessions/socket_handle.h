// One owned descriptor of a session socket. A connection may be reached through several
// duplicates; closing one leaves the connection up, shutting it down through any ends it for all.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include "lib/command_error.h"

namespace kivo {

class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int fd) : fd_(fd) {}
  SocketHandle(SocketHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  ~SocketHandle() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

  // Another handle of the same socket, or the system error's text.
  Result<SocketHandle> duplicate() const;
  // Ends reading and writing in both directions on every handle; failures do not matter here.
  void shut_down() const;

 private:
  int fd_ = -1;
};

// Each answers the system error's text on failure.
std::optional<Failure> set_blocking(int fd, bool blocking);
// No limit when `limit` is empty: reads then wait without end.
std::optional<Failure> set_receive_limit(int fd, std::optional<std::chrono::milliseconds> limit);
// Frames go out as two writes; without Nagle both leave at once. A failure only costs latency.
void set_no_delay(int fd);

}  // namespace kivo
