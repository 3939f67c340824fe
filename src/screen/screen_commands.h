// Screen copy commands for the colour picker.
#pragma once

#include "platform/bridge.h"

namespace kivo {

platform::InvokeReply screen_grab(platform::CommandCall& call);
platform::InvokeReply screen_patch(platform::CommandCall& call);
platform::InvokeReply screen_drop(platform::CommandCall& call);

}  // namespace kivo
