// Microphone recording commands.
#pragma once

#include "platform/bridge.h"

namespace kivo {

platform::InvokeReply start_record(platform::CommandCall& call);
platform::InvokeReply stop_record(platform::CommandCall& call);

}  // namespace kivo
