// Native file commands: atomic save, retrying read, the file given at start, show in folder.
#pragma once

#include "platform/bridge.h"

namespace kivo {

platform::InvokeReply launch_file(platform::CommandCall& call);
platform::InvokeReply save_file(platform::CommandCall& call);
platform::InvokeReply open_file(platform::CommandCall& call);
platform::InvokeReply show_in_folder(platform::CommandCall& call);

}  // namespace kivo
