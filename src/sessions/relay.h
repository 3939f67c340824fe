// The relay between the page and a connection: a writer thread per peer that frames queued
// bodies, and the message pump that turns received frames into events.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/command_error.h"
#include "platform/framework.h"
#include "sessions/peer.h"

namespace kivo {

// Takes one handle of a connected socket, starts its writer thread on a duplicate, and answers
// the Peer that queues to it. If the duplicate cannot be made the given handle is closed.
Result<Peer> spawn_writer(SocketHandle socket);

// The writer thread's body: frames bodies until no sender is left or a write fails. It never
// shuts the connection down; that is left to the reader.
void write_loop(std::shared_ptr<MessageChannel> channel, SocketHandle socket);

// Emits "kivos:message" for every frame read, until reading fails; then closes its handle.
void pump_messages(platform::AppHandle& app, SocketHandle socket, PeerId from);

// "kivos:joined" or "kivos:left" with {peer}.
void emit_peer_event(platform::AppHandle& app, std::string_view event, PeerId peer);

}  // namespace kivo
