/*
 * Serves one page's channel on the host. readable drains whole messages under lock_ and handles
 * them after releasing it, so routing a command never runs with the lock held. A call is entered
 * in pending_ by its id, its body is claimed from a shared buffer or adopted from the sent
 * descriptor, and the call is routed. Three callbacks then meet in pending_ under lock_: the
 * reply, the body being freed, and the body being held past the answer. Whichever of them
 * completes the pair sends the answer. Each callback holds only a weak pointer, so one that fires
 * after the server is gone does nothing.
 */
#include "platform/bridge_server.h"

#include <nlohmann/json.hpp>

namespace kivo::platform {

using channel::AnswerKind;
using channel::Kind;
using channel::Message;

BridgeServer::BridgeServer(SharedBuffers& buffers, SharedBuffers::Peer peer, UniqueFd socket, Hooks hooks)
    : buffers_(buffers), peer_(peer), hooks_(std::move(hooks)), end_(std::move(socket)) {}

int BridgeServer::fd() const {
  std::lock_guard hold(lock_);
  return end_.fd();
}

bool BridgeServer::open() const {
  std::lock_guard hold(lock_);
  return end_.open();
}

bool BridgeServer::has_queued() const {
  std::lock_guard hold(lock_);
  return end_.has_queued();
}

bool BridgeServer::writable() {
  std::lock_guard hold(lock_);
  return end_.flush();
}

bool BridgeServer::readable() {
  std::vector<Message> messages;
  bool more = false;
  {
    std::lock_guard hold(lock_);
    more = end_.drain(messages);
  }
  for (Message& message : messages) {
    // A call may have closed the channel, or the view may have left our page meanwhile.
    if (!open()) break;
    if (!hooks_.serving()) {
      close();
      break;
    }
    handle(message);
  }
  // drain answered false because the peer left, the socket failed or the form broke; the messages
  // before the fault were still handled above.
  if (!more) close();
  return open();
}

void BridgeServer::close() {
  {
    std::lock_guard hold(lock_);
    // A closed end's descriptor reads below zero, so a second close returns here and forget runs
    // only once per channel. A broken end still holds its socket and is closed normally.
    if (end_.fd() < 0) return;
    end_.close();
  }
  // Buffers lent to the page's process are its no more; those a command holds go with it.
  buffers_.forget(peer_);
}

void BridgeServer::handle(Message& message) {
  switch (message.kind) {
    case Kind::call:
      return start_call(message);
    case Kind::release:
      buffers_.release(peer_, message.number(0), message.number(1));
      return;
    case Kind::ask_descriptor: {
      Message reply{Kind::descriptor, {message.number(0)}, {}, {}};
      reply.fd = buffers_.descriptor(peer_, message.number(1), message.number(2));
      return send(std::move(reply));
    }
    default:
      // Not a message the extension sends: the peer is not our extension.
      return close();
  }
}

void BridgeServer::start_call(Message& message) {
  const std::uint64_t id = message.number(0);
  // A call carries exactly four numbers (id, buffer, lease, length); number() reads a missing one
  // as 0, so the id is only trusted after this check.
  if (message.numbers.size() != 4) return close();
  bool in_flight = false;
  {
    std::lock_guard hold(lock_);
    // The entry exists before the body is claimed, so a freed or held callback always finds it. A
    // second call with an id still under way closes the channel.
    in_flight = pending_.contains(id);
    if (!in_flight) pending_[id] = Pending{};
  }
  if (in_flight) return close();

  std::weak_ptr<BridgeServer> self = weak_from_this();
  SharedBuffers::Freed freed = [self, id] {
    if (auto server = self.lock()) server->body_freed(id);
  };
  SharedBuffers::Freed held = [self, id] {
    if (auto server = self.lock()) server->body_held_past_answer(id);
  };
  SharedBuffers::Claim claim =
      message.fd ? buffers_.adopt_body(peer_, std::move(message.fd), message.number(3), freed, held)
                 : buffers_.take_body(peer_, {message.number(1), message.number(2), message.number(3)}, freed, held);
  // The refused id is dropped from pending_ so the page may reuse it.
  if (!claim.ok) {
    {
      std::lock_guard hold(lock_);
      pending_.erase(id);
    }
    return send_answer(id, AnswerKind::refused, claim.refusal);
  }
  {
    std::lock_guard hold(lock_);
    pending_[id].buffer = claim.buffer;
  }
  // The payload of a call message is the command's name.
  PageCall call{std::move(message.payload), {}, true, std::move(claim.bytes)};
  hooks_.route(std::move(call), [self, id](InvokeReply reply) {
    if (auto server = self.lock()) server->replied(id, std::move(reply));
  });
}

void BridgeServer::replied(std::uint64_t id, InvokeReply reply) {
  std::uint64_t buffer = 0;
  {
    std::lock_guard hold(lock_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The body is still in use, so the reply waits here and body_freed sends it. For example,
    // reply then free sends the answer from body_freed with the buffer lent back; free then reply
    // sends it from here.
    if (it->second.body_held) {
      it->second.reply = std::move(reply);
      return;
    }
    buffer = it->second.buffer;
    pending_.erase(it);
  }
  answer(id, std::move(reply), buffer);
}

void BridgeServer::body_freed(std::uint64_t id) {
  InvokeReply reply;
  std::uint64_t buffer = 0;
  bool answered = false;
  {
    std::lock_guard hold(lock_);
    auto it = pending_.find(id);
    // No entry but a remembered buffer means body_held_past_answer already sent the answer, so
    // only the buffer is lent back.
    if (it == pending_.end()) {
      // Answered while the body was still held: its buffer goes back to the page on its own.
      auto later = lend_when_freed_.find(id);
      if (later == lend_when_freed_.end()) return;
      buffer = later->second;
      lend_when_freed_.erase(later);
      answered = true;
    } else if (!it->second.reply) {
      // The reply has not come yet; clearing body_held lets replied answer at once.
      it->second.body_held = false;
      return;
    } else {
      reply = std::move(*it->second.reply);
      buffer = it->second.buffer;
      pending_.erase(it);
    }
  }
  if (answered) return lend(buffer);
  answer(id, std::move(reply), buffer);
}

void BridgeServer::body_held_past_answer(std::uint64_t id) {
  InvokeReply reply;
  {
    std::lock_guard hold(lock_);
    auto it = pending_.find(id);
    if (it == pending_.end() || !it->second.body_held) return;
    // The buffer moves to lend_when_freed_ and is zeroed here, so whichever path answers sends no
    // buffer with the answer.
    if (it->second.buffer) lend_when_freed_[id] = it->second.buffer;
    it->second.buffer = 0;
    if (!it->second.reply) {
      it->second.body_held = false;
      return;
    }
    reply = std::move(*it->second.reply);
    pending_.erase(it);
  }
  answer(id, std::move(reply), 0);
}

void BridgeServer::lend(std::uint64_t buffer) {
  // Once the channel is closed, nothing is lent or answered.
  if (!open()) return;
  std::optional<SharedBuffers::Grant> lent = buffers_.lend_again(peer_, buffer);
  if (!lent) return;
  Message message{Kind::lend, {lent->buffer, lent->lease, lent->capacity}, {}, std::move(lent->fd)};
  send(std::move(message));
}

void BridgeServer::answer(std::uint64_t id, InvokeReply reply, std::uint64_t buffer) {
  if (!open()) return;
  // The body's buffer goes back to the page with the answer: its next body needs no lend. The
  // extension maps it already, as the body lay in it, so no descriptor goes along.
  std::optional<SharedBuffers::Grant> lent = buffers_.lend_again(peer_, buffer, SharedBuffers::Clock::now(), false);
  switch (reply.kind) {
    case InvokeReply::Kind::json:
      return send_answer(id, AnswerKind::json, std::move(reply.text), std::move(lent));
    case InvokeReply::Kind::error:
      // The error text is quoted as a JSON string, so an error payload is always JSON text.
      return send_answer(id, AnswerKind::error,
                         nlohmann::json(reply.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         std::move(lent));
    case InvokeReply::Kind::bytes: {
      std::optional<Handoff> handoff;
      // hand_over is tried first, then lend_answer. If neither gives a buffer, the bytes go
      // inline, and beyond kMaxPayload (64 MiB) that becomes an error answer instead.
      if (reply.bytes.size() >= kSharedAnswerThreshold) {
        handoff = buffers_.hand_over(peer_, reply.bytes);
        if (!handoff) handoff = buffers_.lend_answer(peer_, reply.bytes.data(), reply.bytes.size());
      }
      if (handoff) return send_answer(id, AnswerKind::shared, handoff_name(*handoff), std::move(lent));
      if (reply.bytes.size() > channel::kMaxPayload)
        return send_answer(id, AnswerKind::error, "\"the answer is too large to be sent\"", std::move(lent));
      return send_answer(id, AnswerKind::bytes, std::string(reply.bytes.begin(), reply.bytes.end()), std::move(lent));
    }
  }
}

void BridgeServer::send_answer(std::uint64_t id, AnswerKind kind, std::string payload,
                               std::optional<SharedBuffers::Grant> lent) {
  // The numbers are id, answer kind, lent buffer, lease and capacity; zeros mean no buffer comes
  // back.
  Message message{Kind::answer, {id, static_cast<std::uint64_t>(kind), 0, 0, 0}, std::move(payload), {}};
  if (lent) {
    message.numbers[2] = lent->buffer;
    message.numbers[3] = lent->lease;
    message.numbers[4] = lent->capacity;
  }
  send(std::move(message));
}

void BridgeServer::send(Message message) {
  bool sent = false, queued = false;
  {
    std::lock_guard hold(lock_);
    sent = end_.send(std::move(message));
    // has_queued is read under the same lock as the send. The hook then runs outside the lock, and
    // only when bytes are left for the socket.
    queued = end_.has_queued();
  }
  // A failed write closed the channel; the main loop finds it closed at its next read.
  if (sent && queued && hooks_.queued) hooks_.queued();
}

}  // namespace kivo::platform
