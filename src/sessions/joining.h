// Joining a session that another computer hosts.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

#include "platform/base/command_error.h"
#include "platform/framework.h"
#include "sessions/handshake.h"
#include "sessions/socket_address.h"

namespace kivo {

// The waits of a join. Tests shorten them; the program keeps these values.
struct JoinOptions {
  std::chrono::milliseconds connect_wait{8000};
  std::chrono::milliseconds answer_wait{10000};  // each wait for the answer's bytes
};

// Ends any session of this computer, then joins the host at `address`; answers our own number.
Result<PeerId> join_session(platform::AppHandle& app, const std::string& address, const std::string& key,
                            const JoinOptions& options = {});

}  // namespace kivo
