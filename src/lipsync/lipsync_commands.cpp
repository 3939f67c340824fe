#include "lipsync/lipsync_commands.h"

#include "platform/replies.h"

namespace kivo {

platform::InvokeReply lip_sync(platform::CommandCall& call) { return not_built(call); }

}  // namespace kivo
