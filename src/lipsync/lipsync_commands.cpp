#include "lipsync/lipsync_commands.h"

#include "lib/replies.h"

namespace kivo {

platform::InvokeReply lip_sync(platform::CommandCall& call) { return not_built(call); }

}  // namespace kivo
