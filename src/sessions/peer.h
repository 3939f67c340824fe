// A connected peer as this computer sees it: a queue to its own writer thread and a shared
// handle that serves only to shut its connection down.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sessions/handshake.h"
#include "sessions/idle_spin.h"
#include "sessions/socket_handle.h"

namespace kivo {

// An unbounded first-in-first-out queue of message bodies with one receiver (a writer thread).
// Queueing never blocks; the receiver learns when no sender is left. A receiver whose bodies
// have been coming close together looks for the next one a little while before it sleeps.
class MessageChannel {
 public:
  // False when the receiver has ended: the body is dropped.
  bool push(std::string body);
  // The next body, waiting for one; nothing once the queue is empty and no sender is left.
  std::optional<std::string> pop();
  void close_sending();    // the last sender is gone
  void close_receiving();  // the writer ended: queued bodies are dropped, later ones refused

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  bool senders_gone_ = false;
  bool receiver_gone_ = false;
  // Whether pop has something to answer (a body, or the end); set and cleared under the lock,
  // read without it by the spinning receiver.
  std::atomic<bool> news_{false};
  IdleSpin spin_;  // the receiver's alone
};

// What every copy of one Peer shares. When the last copy goes, the channel has no sender left
// and the shared handle closes.
class PeerLink {
 public:
  PeerLink(std::shared_ptr<MessageChannel> channel, SocketHandle socket)
      : channel_(std::move(channel)), socket_(std::move(socket)) {}
  ~PeerLink() { channel_->close_sending(); }
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  bool send(std::string body) const { return channel_->push(std::move(body)); }
  void shut_down() const { socket_.shut_down(); }

 private:
  std::shared_ptr<MessageChannel> channel_;
  SocketHandle socket_;
};

struct Peer {
  std::shared_ptr<const PeerLink> link;

  bool send(std::string body) const { return link->send(std::move(body)); }
  void shut_down() const { link->shut_down(); }
};

}  // namespace kivo
