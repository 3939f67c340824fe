#include "record/record_commands.h"

#include "platform/replies.h"

namespace kivo {

platform::InvokeReply start_record(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply stop_record(platform::CommandCall& call) { return not_built(call); }

}  // namespace kivo
