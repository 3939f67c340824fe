#include "sessions/framing.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/base/utf8.h"
#include "platform/base/write_all.h"

namespace kivo {

namespace {

constexpr const char* kEndOfStream = "the connection ended";
constexpr std::size_t kHeaderBytes = 4;
// The first piece of a frame's text that is read; each later piece is twice the one before.
constexpr std::size_t kFirstPiece = 64 * 1024;

std::optional<Failure> send_bytes(int fd, const char* data, std::size_t size) {
  return send_all(fd, {reinterpret_cast<const std::uint8_t*>(data), size});
}

// Some bytes, at least one, or why none came.
Result<std::size_t> receive_some(int fd, char* data, std::size_t size) {
  for (;;) {
    ssize_t got = ::recv(fd, data, size, 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) return Failure{kEndOfStream};
    if (errno == EINTR) continue;
    // A read on a connection this side shut down is its end, not a failure of the system.
    if (errno == ESHUTDOWN) return Failure{kEndOfStream};
    return Failure{system_error_text(errno)};
  }
}

std::optional<Failure> receive_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    auto got = receive_some(fd, data, size);
    if (auto* failed = std::get_if<Failure>(&got)) return *failed;
    data += std::get<std::size_t>(got);
    size -= std::get<std::size_t>(got);
  }
  return std::nullopt;
}

std::uint32_t decode_length(const unsigned char* header) {
  return (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) | (std::uint32_t(header[2]) << 8) |
         std::uint32_t(header[3]);
}

// Reads the rest of a frame's text after what `text` already holds, until it is `length` long.
// The whole length is reserved at once, as address space only: the system gives a page its
// memory when the first byte lands in it, so a peer that announces a large frame and sends
// nothing costs next to nothing, and the text is read straight into its final place with no
// copy as it grows. Only the piece about to be read is made part of the text (and so written).
std::optional<Failure> receive_text(int fd, std::string& text, std::uint32_t length) {
  text.reserve(length);
  std::size_t piece = kFirstPiece;
  while (text.size() < length) {
    std::size_t have = text.size();
    text.resize(have + std::min<std::size_t>(length - have, piece));
    if (auto failed = receive_exactly(fd, text.data() + have, text.size() - have)) return *failed;
    piece *= 2;
  }
  return std::nullopt;
}

Result<std::string> checked_text(std::string text) {
  if (!is_valid_utf8(text)) return Failure{"a message that is not text"};
  return text;
}

}  // namespace

std::optional<Failure> write_frame(int fd, std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return Failure{"message too long"};
  auto length = static_cast<std::uint32_t>(text.size());
  const char header[kHeaderBytes] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                     static_cast<char>(length >> 8), static_cast<char>(length)};
  // The length and the text go in one call, gathered from where each lies: a small frame
  // costs one system call and leaves as one segment. Whatever a partial write leaves goes on
  // in order, the rest of the length first.
  iovec parts[2] = {{const_cast<char*>(header), kHeaderBytes}, {const_cast<char*>(text.data()), text.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = text.empty() ? 1 : 2;
  ssize_t sent;
  do sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent < 0) return Failure{system_error_text(errno)};
  std::size_t done = static_cast<std::size_t>(sent);
  if (done < kHeaderBytes) {
    if (auto failed = send_bytes(fd, header + done, kHeaderBytes - done)) return failed;
    done = kHeaderBytes;
  }
  return send_bytes(fd, text.data() + (done - kHeaderBytes), text.size() - (done - kHeaderBytes));
}

Result<std::string> read_frame(int fd, std::uint32_t limit) {
  unsigned char header[kHeaderBytes];
  if (auto failed = receive_exactly(fd, reinterpret_cast<char*>(header), sizeof header)) return *failed;
  std::uint32_t length = decode_length(header);
  if (length > limit) return Failure{"a message too large to be real"};
  std::string text;
  if (auto failed = receive_text(fd, text, length)) return *failed;
  return checked_text(std::move(text));
}

FrameReader::FrameReader(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(kBufferBytes)) {}

std::optional<Failure> FrameReader::fill() {
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  auto got = receive_some(fd_, buffer_.get() + end_, kBufferBytes - end_);
  if (auto* failed = std::get_if<Failure>(&got)) return *failed;
  end_ += std::get<std::size_t>(got);
  return std::nullopt;
}

bool FrameReader::readable() const {
  pollfd watch{fd_, POLLIN, 0};
  return ::poll(&watch, 1, 0) != 0;
}

Result<std::string> FrameReader::next(std::uint32_t limit) {
  if (start_ == end_) {
    // Nothing of the next frame yet. poll, unlike a read, leaves the socket unlocked for the
    // writer thread that shares it.
    const auto idle_from = IdleSpin::Clock::now();
    spin_.spin([this] { return readable(); }, 1);
    if (auto failed = fill()) return *failed;
    spin_.learn(IdleSpin::Clock::now() - idle_from);
  }
  while (end_ - start_ < kHeaderBytes)
    if (auto failed = fill()) return *failed;
  std::uint32_t length = decode_length(reinterpret_cast<const unsigned char*>(buffer_.get() + start_));
  if (length > limit) return Failure{"a message too large to be real"};
  start_ += kHeaderBytes;

  // What the buffer already holds of the text, then the rest straight from the socket.
  std::size_t held = std::min<std::size_t>(end_ - start_, length);
  std::string text;
  if (held == length) {
    text.assign(buffer_.get() + start_, held);
  } else {
    text.reserve(length);
    text.append(buffer_.get() + start_, held);
  }
  start_ += held;
  if (start_ == end_) start_ = end_ = 0;
  if (text.size() < length)
    if (auto failed = receive_text(fd_, text, length)) return *failed;
  return checked_text(std::move(text));
}

}  // namespace kivo
