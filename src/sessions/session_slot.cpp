/*
 * Holds the one process-wide session and its peer table behind SESSION's lock. take_session and
 * store_session only swap the slot under that lock, and end_session does the slow work (raising
 * the stop flag, shutting sockets down, deleting the router mapping) on the swapped-out value with
 * no lock held. PeerTable guards its own map with its own mutex, so session_targets takes SESSION
 * first and the table's lock second, the order the header allows.
 */
#include "sessions/session_slot.h"

#include "sessions/router.h"
#include "sessions/session_commands.h"

namespace kivo {

SessionCell SESSION;

void PeerTable::insert(PeerId id, Peer peer) {
  std::lock_guard guard(lock_);
  // A peer stored again under the same number replaces the one already there.
  peers_.insert_or_assign(id, std::move(peer));
}

std::optional<Peer> PeerTable::remove(PeerId id) {
  std::lock_guard guard(lock_);
  auto it = peers_.find(id);
  if (it == peers_.end()) return std::nullopt;
  // The peer is moved out before erase, so the caller gets it even though the map entry is gone.
  Peer peer = std::move(it->second);
  peers_.erase(it);
  return peer;
}

std::vector<Peer> PeerTable::targets(std::optional<PeerId> to) const {
  std::lock_guard guard(lock_);
  std::vector<Peer> found;
  if (to) {
    if (auto it = peers_.find(*to); it != peers_.end()) found.push_back(it->second);
  } else {
    for (const auto& [id, peer] : peers_) found.push_back(peer);
  }
  return found;
}

void PeerTable::shut_down_all() const {
  std::lock_guard guard(lock_);
  for (const auto& [id, peer] : peers_) peer.shut_down();
}

std::size_t PeerTable::size() const {
  std::lock_guard guard(lock_);
  return peers_.size();
}

SessionSlot take_session() {
  std::lock_guard guard(SESSION.lock);
  // The exchange leaves an Idle slot behind, so a second leave finds nothing to end.
  return std::exchange(SESSION.slot, SessionSlot{});
}

void store_session(SessionSlot slot) {
  SessionSlot replaced;
  {
    std::lock_guard guard(SESSION.lock);
    replaced = std::exchange(SESSION.slot, std::move(slot));
  }
  // Ended only after the lock is released, because ending shuts sockets down and may make a router
  // request.
  end_session(std::move(replaced));
}

std::optional<std::vector<Peer>> session_targets(std::optional<PeerId> to) {
  std::lock_guard guard(SESSION.lock);
  if (SESSION.slot.mode == SessionMode::Idle) return std::nullopt;
  // Copies are returned so the caller can write to peers with neither lock held.
  return SESSION.slot.peers->targets(to);
}

void end_session(SessionSlot slot) {
  if (slot.mode == SessionMode::Idle) return;
  // Raised before any connection is shut down, so a reader whose pump ends because of the
  // shutdown always sees it and reports no departure.
  slot.stop->exchange(true, std::memory_order_seq_cst);
  slot.peers->shut_down_all();
  if (slot.mode == SessionMode::Mapped) delete_router_port(slot.port, kLeaveGatewaySearch);
}

void leave_session() { end_session(take_session()); }

}  // namespace kivo
