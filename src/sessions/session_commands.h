// Shared sessions: hosting, joining, sending, leaving.
#pragma once

#include "platform/bridge.h"

namespace kivo {

platform::InvokeReply kivos_host(platform::CommandCall& call);
platform::InvokeReply kivos_join(platform::CommandCall& call);
platform::InvokeReply kivos_send(platform::CommandCall& call);
platform::InvokeReply kivos_leave(platform::CommandCall& call);

// Ends a hosted or joined session, if any, and deletes the router port mapping it made.
void leave_session();

}  // namespace kivo
