// Running the lip-sync tool on a voice.
#pragma once

#include "platform/bridge.h"

namespace kivo {

platform::InvokeReply lip_sync(platform::CommandCall& call);

}  // namespace kivo
