// The host's end of one page's channel (see bridge_channel.h): takes the page's raw calls with
// their bodies where they lie in shared buffers, routes them, answers each once the command is
// done with its body, lending that buffer back with the answer for the page's next body; and
// hands out and takes back the buffers of shared answers. Everything here runs on the host's
// main thread but the end of a body's lease, which may come from a worker and is posted back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/bridge.h"
#include "platform/bridge_channel.h"
#include "platform/page_calls.h"
#include "platform/shared_buffers.h"

namespace kivo::platform {

// Raw answers at least this large go through a shared buffer.
inline constexpr std::size_t kSharedAnswerThreshold = 64 * 1024;

class BridgeServer : public std::enable_shared_from_this<BridgeServer> {
 public:
  struct Hooks {
    // Whether the page's view is still ours and shows our page; checked before each message.
    std::function<bool()> serving;
    // Routes a call; `answered` is called once, on the main thread.
    std::function<void(PageCall call, std::function<void(InvokeReply)> answered)> route;
    // Runs work on the main thread, later or at once when already there.
    std::function<void(std::function<void()>)> post;
    // Answers wait in the queue for the socket to take them: watch it for writing.
    std::function<void()> queued;
  };

  BridgeServer(SharedBuffers& buffers, SharedBuffers::Peer peer, UniqueFd socket, Hooks hooks);

  int fd() const { return end_.fd(); }
  bool open() const { return end_.open(); }
  bool has_queued() const { return end_.has_queued(); }

  // Handles every message the socket holds now. False once the channel is closed: the peer
  // went, broke the form, or the view no longer serves it. A message read with others after
  // the one that closed the channel is not handled.
  bool readable();
  // Writes queued answers; false once the channel is closed.
  bool writable() { return end_.flush(); }
  // Closes the channel and gives back every buffer of the peer not held by a command.
  void close();

 private:
  struct Pending {
    std::optional<InvokeReply> reply;
    bool body_held = true;
    std::uint64_t buffer = 0;  // the body's, to lend back; 0 when there is none
  };

  void handle(channel::Message& message);
  void start_call(channel::Message& message);
  void answer_when_done(std::uint64_t id);
  void send_answer(std::uint64_t id, channel::AnswerKind kind, std::string payload,
                   std::optional<SharedBuffers::Grant> lent = std::nullopt);
  void send(channel::Message message);

  SharedBuffers& buffers_;
  SharedBuffers::Peer peer_;
  channel::End end_;
  Hooks hooks_;
  std::map<std::uint64_t, Pending> pending_;
};

}  // namespace kivo::platform
