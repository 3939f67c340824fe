// Shared buffers that carry large bodies and answers between a page's web process and the
// host without copying them through the scheme's pipe. The host owns every buffer: it makes it
// (a sealed memory file), lends it to one peer (one web view) for one call at a time, and takes
// it back. A peer is untrusted: every name it hands back is checked against the lease it was
// given and every length against the buffer's real size, and the buffers stay the host's to
// free whatever the peer does.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/handoff.h"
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
  };

  // A buffer lent to a peer, with a descriptor of its own for the peer's process.
  struct Grant {
    std::uint64_t buffer = 0;
    std::uint64_t lease = 0;
    std::uint64_t capacity = 0;
    UniqueFd fd;
  };

  // What came of handing a body back: its bytes, or why the handoff was refused.
  struct Claim {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string refusal;
  };

  SharedBuffers() : SharedBuffers(Limits{}) {}
  explicit SharedBuffers(Limits limits);
  ~SharedBuffers();
  SharedBuffers(const SharedBuffers&) = delete;
  SharedBuffers& operator=(const SharedBuffers&) = delete;

  // Lends a buffer of at least `size` bytes, for the peer to write one body into. Nothing when
  // the size is too large or the peer already holds every buffer it may have.
  std::optional<Grant> lend_for_body(Peer peer, std::uint64_t size, Clock::time_point now = Clock::now());

  // Copies out the body the peer wrote under `handoff`. A handoff that names the peer's current
  // lease ends it, accepted or not; any other name leaves the peer's buffers as they are.
  Claim take_body(Peer peer, const Handoff& handoff);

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

  std::size_t buffer_count(Peer peer) const;

 private:
  struct Buffer;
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
