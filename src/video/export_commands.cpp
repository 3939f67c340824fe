#include "video/export_commands.h"

#include "lib/replies.h"

namespace kivo {

platform::InvokeReply start_export(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply export_frame(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply finish_export(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply cancel_export(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply export_audio(platform::CommandCall& call) { return not_built(call); }

}  // namespace kivo
