// Shared buffers that carry large bodies and answers between a page's web process and the
// host without copying them through the scheme's pipe. The host owns every buffer: it makes it
// (a sealed memory file), lends it to one peer (one web view) for one call at a time, and takes
// it back. A peer is untrusted: every name it hands back is checked against the lease it was
// given and every length against the buffer's real size, and the buffers stay the host's to
// free whatever the peer does. A body handed back is read where it lies, by the command itself:
// the buffer stays the call's until the command lets go of the bytes. Buffers stay mapped, their
// pages in place, between calls; one that no call has used for a while is given back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/handoff.h"
#include "platform/raw_bytes.h"
#include "platform/unique_fd.h"

namespace kivo::platform {

class SharedBuffers {
 public:
  using Peer = std::uint64_t;
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t buffers_per_peer = 8;
    std::uint64_t largest = std::uint64_t{1} << 30;
    // A lease this old, never handed back, is taken to be abandoned when a peer runs short.
    Clock::duration abandoned_after = std::chrono::seconds(30);
    // A free buffer unused this long is unmapped and closed by `trim`.
    Clock::duration idle_after = std::chrono::seconds(30);
  };

  // A buffer lent to a peer, with a descriptor of its own for the peer's process.
  struct Grant {
    std::uint64_t buffer = 0;
    std::uint64_t lease = 0;
    std::uint64_t capacity = 0;
    UniqueFd fd;
  };

  // What came of handing a body back: its bytes, lent out of the buffer for as long as they
  // live, or why the handoff was refused.
  struct Claim {
    bool ok = false;
    RawBytes bytes;
    std::string refusal;
    std::uint64_t buffer = 0;  // the buffer the bytes lie in
  };

  // Told, on whichever thread lets the bytes of a claim go, that their buffer is free again;
  // or, for `held`, that their holder keeps them past the call's answer.
  using Freed = std::function<void()>;

  SharedBuffers() : SharedBuffers(Limits{}) {}
  explicit SharedBuffers(Limits limits);
  ~SharedBuffers();
  SharedBuffers(const SharedBuffers&) = delete;
  SharedBuffers& operator=(const SharedBuffers&) = delete;

  // Lends a buffer of at least `size` bytes, for the peer to write one body into. Nothing when
  // the size is too large or the peer already holds every buffer it may have.
  std::optional<Grant> lend_for_body(Peer peer, std::uint64_t size, Clock::time_point now = Clock::now());

  // The body the peer wrote under `handoff`, where it lies. A handoff that names the peer's
  // current lease ends it, accepted or not; any other name leaves the peer's buffers as they are.
  // The peer may still write into the buffer: the bytes are the page's, to be read once.
  Claim take_body(Peer peer, const Handoff& handoff, Freed freed = {}, Freed held = {});

  // A body of `length` bytes at the start of a memory file the peer made itself. The file
  // becomes one of the peer's buffers when it is sealed against shrinking and further seals,
  // still writable and no larger than the largest buffer; it is refused otherwise.
  Claim adopt_body(Peer peer, UniqueFd file, std::uint64_t length, Freed freed = {}, Freed held = {},
                   Clock::time_point now = Clock::now());

  // Lends a free buffer of the peer again for its next body, typically the one a call just gave
  // back; nothing when it is not free. Without `descriptor` the grant carries none (the peer
  // maps the buffer already).
  std::optional<Grant> lend_again(Peer peer, std::uint64_t buffer, Clock::time_point now = Clock::now(),
                                  bool descriptor = true);

  // Room for an answer of `size` bytes in a buffer for the peer, to be written by the host and
  // then named with `hand_over`; nothing when no buffer can be had.
  std::optional<RawBytes> lend_answer_room(Peer peer, std::size_t size, Clock::time_point now = Clock::now());

  // The name of an answer written into room that this object lent to `peer`; nothing for any
  // other bytes (the answer then travels the plain way).
  std::optional<Handoff> hand_over(Peer peer, const RawBytes& answer);

  // Writes an answer into a buffer lent to the peer and names it; nothing when no buffer can
  // be had (the answer then travels the plain way).
  std::optional<Handoff> lend_answer(Peer peer, const std::uint8_t* data, std::size_t size,
                                     Clock::time_point now = Clock::now());

  // A new descriptor of a buffer the peer holds the named lease on; empty otherwise.
  UniqueFd descriptor(Peer peer, std::uint64_t buffer, std::uint64_t lease) const;

  // Ends a lease: the peer has read its answer, or gave up on a body. False for a stale name.
  bool release(Peer peer, std::uint64_t buffer, std::uint64_t lease);

  // Drops every buffer of a peer that is gone.
  void forget(Peer peer);

  // Gives back the free buffers that no call has used for `idle_after`; answers how many remain.
  std::size_t trim(Clock::time_point now = Clock::now());

  std::size_t buffer_count(Peer peer) const;

 private:
  struct Buffer;
  class Lease;
  using BufferPtr = std::shared_ptr<Buffer>;
  enum class State { free, body, answer, busy };

  BufferPtr lend(Peer peer, std::uint64_t size, State state, Clock::time_point now);
  BufferPtr find(Peer peer, std::uint64_t buffer) const;
  void retire(Peer peer, const BufferPtr& buffer);

  Limits limits_;
  mutable std::mutex lock_;
  std::map<Peer, std::vector<BufferPtr>> peers_;
  std::uint64_t next_buffer_ = 1;
  std::uint64_t next_lease_ = 1;
};

}  // namespace kivo::platform
