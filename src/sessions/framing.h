// Session frames: a 4-byte big-endian length and that many bytes of UTF-8 text, for the
// handshake and for every message after it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/command_error.h"
#include "sessions/idle_spin.h"

namespace kivo {

// The most a reader takes for the hello and for the host's answer.
inline constexpr std::uint32_t HELLO_LIMIT = 1024;
// The most a reader takes for one message after the welcome (512 MiB).
inline constexpr std::uint32_t MESSAGE_LIMIT = 536'870'912;

// Writes the length completely, then the text completely. A text that a 32-bit length cannot
// state is refused with "message too long" and nothing is written.
std::optional<Failure> write_frame(int fd, std::string_view text);

// Reads exactly one frame's bytes and nothing beyond them, so another reader can take over the
// socket right after. A stated length above `limit` is refused before any of the text is read.
Result<std::string> read_frame(int fd, std::uint32_t limit);

// Reads frames one after another from a connection that nothing else reads (the message pump
// after the handshake). What one read brings beyond the frame in hand is kept for the next, so
// a small frame costs one system call rather than two; a large one is read straight into its
// text as read_frame reads it. A stated length above `limit` is refused before its text is
// taken in. While frames come close together it looks for the next one a little while before
// it sleeps in a read (see IdleSpin).
class FrameReader {
 public:
  explicit FrameReader(int fd);
  Result<std::string> next(std::uint32_t limit);

 private:
  // Reads more into the buffer after what it holds; fails at the end of the stream.
  std::optional<Failure> fill();
  // Whether a read would find something (bytes, the end, an error) without waiting.
  bool readable() const;

  IdleSpin spin_;

  static constexpr std::size_t kBufferBytes = 16 * 1024;
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0, end_ = 0;  // the bytes read but not yet handed out
};

}  // namespace kivo
