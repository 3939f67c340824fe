// The host's end of one page's channel (see bridge_channel.h): takes the page's raw calls with
// their bodies where they lie in shared buffers, routes them, answers each once the command is
// done with its body, lending that buffer back with the answer for the page's next body; and
// hands out and takes back the buffers of shared answers. The channel is read on the host's
// main thread; an answer is sent from whichever thread finishes the call, so an asynchronous
// command's answer leaves from its worker without waiting for the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    // Routes a call; `answered` is called once, on any thread.
    std::function<void(PageCall call, std::function<void(InvokeReply)> answered)> route;
    // Answers wait in the queue for the socket to take them: watch it for writing. Called on
    // any thread.
    std::function<void()> queued;
  };

  BridgeServer(SharedBuffers& buffers, SharedBuffers::Peer peer, UniqueFd socket, Hooks hooks);

  int fd() const;
  bool open() const;
  bool has_queued() const;

  // Handles every message the socket holds now. False once the channel is closed: the peer
  // went, broke the form, or the view no longer serves it. A message read with others after
  // the one that closed the channel is not handled.
  bool readable();
  // Writes queued answers; false once the channel is closed.
  bool writable();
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
  // The call's answer goes once both its reply has come and its body has been let go.
  void replied(std::uint64_t id, InvokeReply reply);
  void body_freed(std::uint64_t id);
  // The command keeps the body past its answer: the answer goes without the buffer, which is
  // lent back on its own once the command lets it go.
  void body_held_past_answer(std::uint64_t id);
  void answer(std::uint64_t id, InvokeReply reply, std::uint64_t buffer);
  // Lends a buffer back to the page for its later bodies, apart from any answer.
  void lend(std::uint64_t buffer);
  void send_answer(std::uint64_t id, channel::AnswerKind kind, std::string payload,
                   std::optional<SharedBuffers::Grant> lent = std::nullopt);
  void send(channel::Message message);

  SharedBuffers& buffers_;
  SharedBuffers::Peer peer_;
  Hooks hooks_;
  mutable std::mutex lock_;  // over the channel's end and the calls under way
  channel::End end_;
  std::map<std::uint64_t, Pending> pending_;
  std::map<std::uint64_t, std::uint64_t> lend_when_freed_;  // call -> its body's buffer
};

}  // namespace kivo::platform
