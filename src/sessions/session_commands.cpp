#include "sessions/session_commands.h"

#include "lib/replies.h"

namespace kivo {

platform::InvokeReply kivos_host(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply kivos_join(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply kivos_send(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply kivos_leave(platform::CommandCall& call) { return not_built(call); }

// No session can be started until hosting and joining exist, so there is none to end.
void leave_session() {}

}  // namespace kivo
