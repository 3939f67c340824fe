#include "files/file_commands.h"

#include "lib/replies.h"

namespace kivo {

platform::InvokeReply launch_file(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply save_file(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply open_file(platform::CommandCall& call) { return not_built(call); }
platform::InvokeReply show_in_folder(platform::CommandCall& call) { return not_built(call); }

}  // namespace kivo
