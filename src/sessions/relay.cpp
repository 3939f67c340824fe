#include "sessions/relay.h"

#include <limits>

#include "sessions/framing.h"
#include "sessions/session_threads.h"

namespace kivo {

Result<Peer> spawn_writer(SocketHandle socket) {
  auto duplicate = socket.duplicate();
  if (auto* failed = std::get_if<Failure>(&duplicate)) return *failed;
  auto channel = std::make_shared<MessageChannel>();
  start_session_thread("kivos-writer",
                       [channel, handle = std::make_shared<SocketHandle>(
                                     std::move(std::get<SocketHandle>(duplicate)))]() mutable {
                         write_loop(std::move(channel), std::move(*handle));
                       });
  return Peer{std::make_shared<const PeerLink>(std::move(channel), std::move(socket))};
}

void write_loop(std::shared_ptr<MessageChannel> channel, SocketHandle socket) {
  while (auto body = channel->pop()) {
    if (body->size() > std::numeric_limits<std::uint32_t>::max()) break;  // "message too long"
    if (write_frame(socket.get(), *body)) break;
  }
  channel->close_receiving();
}

void pump_messages(platform::AppHandle& app, SocketHandle socket, PeerId from) {
  // The pump is the connection's only reader from here on: it may read ahead.
  FrameReader frames(socket.get());
  for (;;) {
    auto frame = frames.next(MESSAGE_LIMIT);
    if (std::holds_alternative<Failure>(frame)) return;
    // Built member by member: an initializer list would copy a body of up to 512 MiB.
    nlohmann::ordered_json event = nlohmann::ordered_json::object();
    event["from"] = from;
    event["body"] = std::move(std::get<std::string>(frame));
    app.emit_all("kivos:message", std::move(event));
  }
}

void emit_peer_event(platform::AppHandle& app, std::string_view event, PeerId peer) {
  app.emit_all(std::string(event), nlohmann::json{{"peer", peer}});
}

}  // namespace kivo
