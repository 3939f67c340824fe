// The process-wide session slot: at most one session, hosted or joined, and its peers.
// Lock order: a PeerTable lock may be taken while SESSION is held, never the reverse; neither
// is held across a socket read or write, an emit, a thread start or a router request.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sessions/peer.h"

namespace kivo {

class PeerTable {
 public:
  void insert(PeerId id, Peer peer);
  std::optional<Peer> remove(PeerId id);
  // Copies of the peer with that number (if any), or of every peer.
  std::vector<Peer> targets(std::optional<PeerId> to) const;
  void shut_down_all() const;
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::map<PeerId, Peer> peers_;
};

enum class SessionMode : std::uint8_t { Unmapped = 0, Mapped = 1, Idle = 2 };

struct SessionSlot {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<PeerTable> peers;
  SessionMode mode = SessionMode::Idle;
  std::uint16_t port = 0;  // the router mapping's external port, when Mapped
};

struct SessionCell {
  std::mutex lock;
  SessionSlot slot;
};

extern SessionCell SESSION;

// Takes the slot's value out and leaves it Idle.
SessionSlot take_session();
// Puts a new session in. A session that another start stored meanwhile is ended, not left
// running unseen with its connections and router mapping.
void store_session(SessionSlot slot);
// Copies of the targets of a send; nothing when there is no session.
std::optional<std::vector<Peer>> session_targets(std::optional<PeerId> to);
// Raises the session's stop flag, shuts every peer's connection down and deletes the router
// mapping when one was made. Nothing happens for an Idle value.
void end_session(SessionSlot slot);

}  // namespace kivo
