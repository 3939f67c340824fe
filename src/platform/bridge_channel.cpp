#include "platform/bridge_channel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace kivo::platform::channel {

namespace {

// The form on the wire, little-endian: the length of what follows (4 bytes), the kind (2), the
// count of numbers (1), the count of descriptors (1, at most 1), the numbers (8 each), the payload.
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kFixedBytes = 4;
// Descriptors that arrived ahead of the messages claiming them; a peer that sends more is at fault.
constexpr std::size_t kMaxWaitingDescriptors = 8;

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t get(const char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; i++) value |= std::uint64_t(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

}  // namespace

void End::close() {
  socket_.reset();
  broken_ = false;
  incoming_.clear();
  descriptors_.clear();
  queue_.clear();
  queued_bytes_ = 0;
}

void End::broke() {
  broken_ = true;
  queue_.clear();
  queued_bytes_ = 0;
}

bool End::send(Message message) {
  if (!open()) return false;
  if (message.numbers.size() > kMaxNumbers || message.payload.size() > kMaxPayload) return false;
  Queued queued;
  std::string& bytes = queued.bytes;
  const std::size_t rest = kFixedBytes + 8 * message.numbers.size() + message.payload.size();
  bytes.reserve(kLengthBytes + rest);
  put(bytes, rest, 4);
  put(bytes, static_cast<std::uint16_t>(message.kind), 2);
  put(bytes, message.numbers.size(), 1);
  put(bytes, message.fd ? 1 : 0, 1);
  for (std::uint64_t n : message.numbers) put(bytes, n, 8);
  bytes += message.payload;
  queued.fd = std::move(message.fd);
  queued_bytes_ += bytes.size();
  queue_.push_back(std::move(queued));
  if (queued_bytes_ > kMaxQueued) {
    broke();
    return false;
  }
  return flush();
}

bool End::flush() {
  while (open() && !queue_.empty()) {
    Queued& front = queue_.front();
    // One message per write: a descriptor rides on the write that starts its own message, so
    // it never arrives with the tail of the message before it.
    iovec part{front.bytes.data() + front.sent, front.bytes.size() - front.sent};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (front.fd && front.sent == 0) {
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&header);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      int fd = front.fd.get();
      std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t wrote = ::sendmsg(socket_.get(), &header, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      broke();
      return false;
    }
    if (wrote > 0) front.fd.reset();  // the peer holds its own copy now
    front.sent += static_cast<std::size_t>(wrote);
    if (front.sent == front.bytes.size()) {
      queued_bytes_ -= front.bytes.size();
      queue_.pop_front();
    }
  }
  return open();
}

bool End::drain(std::vector<Message>& out) {
  if (!open()) return false;
  char chunk[64 * 1024];
  constexpr int kMostReads = 64;
  int reads = 0;
  for (;;) {
    iovec part{chunk, sizeof chunk};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxWaitingDescriptors)];
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(socket_.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return parse(out);
    // A read that lost descriptors cannot be matched to its messages: none of it counts.
    const bool truncated = header.msg_flags & MSG_CTRUNC;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; i++) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        descriptors_.emplace_back(fd);
      }
    }
    if (got > 0 && !truncated) incoming_.append(chunk, static_cast<std::size_t>(got));
    const bool fault = got <= 0 || truncated || descriptors_.size() > kMaxWaitingDescriptors;
    // Whole messages before a fault are still handed on; nothing after it is read.
    if (!parse(out) || fault) return false;
    // A peer that writes without pause does not hold this end here: the rest waits for the
    // next call, as the socket stays readable.
    if (++reads == kMostReads) return true;
  }
}

bool End::parse(std::vector<Message>& out) {
  std::size_t at = 0;
  bool fine = true;
  while (incoming_.size() - at >= kLengthBytes) {
    const char* p = incoming_.data() + at;
    std::uint64_t rest = get(p, 4);
    if (rest < kFixedBytes || rest > kFixedBytes + 8 * kMaxNumbers + kMaxPayload) {
      fine = false;
      break;
    }
    if (incoming_.size() - at - kLengthBytes < rest) break;
    const std::size_t numbers = static_cast<unsigned char>(p[6]);
    const std::size_t fds = static_cast<unsigned char>(p[7]);
    if (numbers > kMaxNumbers || fds > 1 || kFixedBytes + 8 * numbers > rest || fds > descriptors_.size()) {
      fine = false;
      break;
    }
    Message message;
    message.kind = static_cast<Kind>(get(p + 4, 2));
    for (std::size_t i = 0; i < numbers; i++) message.numbers.push_back(get(p + 8 + 8 * i, 8));
    const std::size_t head = kLengthBytes + kFixedBytes + 8 * numbers;
    message.payload.assign(p + head, kLengthBytes + rest - head);
    if (fds) {
      message.fd = std::move(descriptors_.front());
      descriptors_.pop_front();
    }
    out.push_back(std::move(message));
    at += kLengthBytes + rest;
  }
  incoming_.erase(0, at);
  return fine;
}

bool make_pair(UniqueFd (&ends)[2]) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
  ends[0] = UniqueFd(fds[0]);
  ends[1] = UniqueFd(fds[1]);
  return true;
}

}  // namespace kivo::platform::channel
