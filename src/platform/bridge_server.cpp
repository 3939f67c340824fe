#include "platform/bridge_server.h"

#include <nlohmann/json.hpp>

namespace kivo::platform {

using channel::AnswerKind;
using channel::Kind;
using channel::Message;

BridgeServer::BridgeServer(SharedBuffers& buffers, SharedBuffers::Peer peer, UniqueFd socket, Hooks hooks)
    : buffers_(buffers), peer_(peer), end_(std::move(socket)), hooks_(std::move(hooks)) {}

bool BridgeServer::readable() {
  std::vector<Message> messages;
  const bool more = end_.drain(messages);
  for (Message& message : messages) {
    // A call may have closed the channel, or the view may have left our page meanwhile.
    if (!open()) break;
    if (!hooks_.serving()) {
      close();
      break;
    }
    handle(message);
  }
  if (!more) close();
  return open();
}

void BridgeServer::close() {
  if (!end_.open()) return;
  end_.close();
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
  if (message.numbers.size() != 4 || pending_.contains(id)) return close();

  // The lease's end may come on a worker's thread; the answer waits for it on the main thread.
  std::weak_ptr<BridgeServer> self = weak_from_this();
  auto post = hooks_.post;
  SharedBuffers::Freed freed = [self, post, id] {
    post([self, id] {
      if (auto server = self.lock()) {
        auto it = server->pending_.find(id);
        if (it == server->pending_.end()) return;
        it->second.body_held = false;
        server->answer_when_done(id);
      }
    });
  };
  SharedBuffers::Claim claim =
      message.fd ? buffers_.adopt_body(peer_, std::move(message.fd), message.number(3), freed)
                 : buffers_.take_body(peer_, {message.number(1), message.number(2), message.number(3)}, freed);
  if (!claim.ok) return send_answer(id, AnswerKind::refused, claim.refusal);

  pending_[id] = Pending{std::nullopt, true, claim.buffer};
  PageCall call{std::move(message.payload), {}, true, std::move(claim.bytes)};
  hooks_.route(std::move(call), [self, id](InvokeReply reply) {
    auto server = self.lock();
    if (!server) return;
    auto it = server->pending_.find(id);
    if (it == server->pending_.end()) return;
    it->second.reply = std::move(reply);
    server->answer_when_done(id);
  });
}

void BridgeServer::answer_when_done(std::uint64_t id) {
  auto it = pending_.find(id);
  if (it == pending_.end() || !it->second.reply || it->second.body_held) return;
  InvokeReply reply = std::move(*it->second.reply);
  const std::uint64_t buffer = it->second.buffer;
  pending_.erase(it);
  if (!open()) return;

  // The body's buffer goes back to the page with the answer: its next body needs no lend.
  std::optional<SharedBuffers::Grant> lent = buffers_.lend_again(peer_, buffer);
  switch (reply.kind) {
    case InvokeReply::Kind::json:
      return send_answer(id, AnswerKind::json, std::move(reply.text), std::move(lent));
    case InvokeReply::Kind::error:
      return send_answer(id, AnswerKind::error,
                         nlohmann::json(reply.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         std::move(lent));
    case InvokeReply::Kind::bytes: {
      std::optional<Handoff> handoff;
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
  Message message{Kind::answer, {id, static_cast<std::uint64_t>(kind), 0, 0, 0}, std::move(payload), {}};
  if (lent) {
    message.numbers[2] = lent->buffer;
    message.numbers[3] = lent->lease;
    message.numbers[4] = lent->capacity;
    message.fd = std::move(lent->fd);
  }
  send(std::move(message));
}

void BridgeServer::send(Message message) {
  if (!end_.send(std::move(message))) return close();
  if (end_.has_queued() && hooks_.queued) hooks_.queued();
}

}  // namespace kivo::platform
