// The channel between our web-process extension and the host that carries a page's raw calls,
// their answers and the leases of shared buffers: one UNIX stream socket per page, handed to
// the extension once. Both ends frame, send and drain it through this file, so they cannot
// drift apart. A message is a kind, a few numbers, a byte payload and at most one descriptor.
// Each end treats the other's bytes as untrusted: a message that breaks the form closes the
// channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace kivo::platform::channel {

enum class Kind : std::uint16_t {
  // Extension -> host.
  call = 1,            // id, buffer, lease, length; payload: the command's name. With a
                       // descriptor the body lies in a sealed memory file the extension made
                       // itself, from its start, and buffer and lease are 0.
  release = 2,         // buffer, lease: the page is done with that lease.
  ask_descriptor = 3,  // ticket, buffer, lease: the descriptor of a buffer that holds an answer.
  // Host -> extension.
  answer = 16,      // id, answer kind, lent buffer, lease, capacity; payload: the answer. A lent
                    // buffer is the call's own, back for a later body; it comes without a
                    // descriptor, as the extension maps it already.
  descriptor = 17,  // ticket; with the buffer's descriptor, or none when it is not the page's.
  lend = 18,        // buffer, lease, capacity; with the buffer's descriptor: a call's buffer lent
                    // back after its answer, once the command that kept the body let it go.
};

// How an answer's payload reads (the `answer kind` number).
enum class AnswerKind : std::uint64_t { json = 0, error = 1, shared = 2, bytes = 3, refused = 4 };

inline constexpr std::size_t kMaxNumbers = 6;
// The most one message may carry; large bodies and answers travel in shared buffers instead.
inline constexpr std::size_t kMaxPayload = 64u << 20;
// Bytes queued for a peer that does not read: past this the channel is given up.
inline constexpr std::size_t kMaxQueued = 2 * kMaxPayload;

struct Message {
  Kind kind{};
  std::vector<std::uint64_t> numbers;
  std::string payload;
  UniqueFd fd;

  std::uint64_t number(std::size_t i) const { return i < numbers.size() ? numbers[i] : 0; }
};

// A channel end: one non-blocking stream socket, what has been read of the message under way
// and what is still to be written.
class End {
 public:
  End() = default;
  explicit End(UniqueFd socket) : socket_(std::move(socket)) {}
  End(End&&) = default;
  End& operator=(End&&) = default;

  int fd() const { return socket_.get(); }
  // False once closed, or broken by a failed write (the socket itself stays until close, so a
  // watch on it never sees its number reused).
  bool open() const { return socket_ && !broken_; }
  void close();

  // Queues the message and writes as much as the socket takes now. False once the channel is
  // closed, or when the write fails or the peer leaves too much unread (it is then broken).
  bool send(Message message);
  // Writes what is queued; false when the channel failed.
  bool flush();
  bool has_queued() const { return !queue_.empty(); }

  // Reads what the socket holds now (a few MiB at most) and appends each whole message to
  // `out`. False when the peer closed its end, the socket failed or the bytes break the form:
  // the caller then handles `out` (the messages before the fault) and closes the channel.
  bool drain(std::vector<Message>& out);

 private:
  struct Queued {
    std::string bytes;
    UniqueFd fd;  // goes with the first byte of `bytes`
    std::size_t sent = 0;
  };
  bool parse(std::vector<Message>& out);

  void broke();

  UniqueFd socket_;
  bool broken_ = false;
  std::string incoming_;
  std::deque<UniqueFd> descriptors_;  // arrived, not yet claimed by a message
  std::deque<Queued> queue_;
  std::size_t queued_bytes_ = 0;
};

// A connected pair of non-blocking channel ends' sockets: [0] and [1].
bool make_pair(UniqueFd (&ends)[2]);

}  // namespace kivo::platform::channel
