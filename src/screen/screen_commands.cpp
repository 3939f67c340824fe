#include "screen/screen_commands.h"

#include "platform/replies.h"

namespace kivo {

platform::InvokeReply screen_grab(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply screen_patch(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply screen_drop(platform::CommandCall& call) { return not_built(call); }

}  // namespace kivo
