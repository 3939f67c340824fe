// The launch hook: the main window has drawn.
#pragma once

#include "platform/bridge.h"

namespace kivo {

// With KIVO_LAUNCH_LOG set (to anything, empty included) writes "ready" to the file it names,
// ignoring a failed write, and asks the application to exit with code 0. Answers null.
platform::InvokeReply app_ready(platform::CommandCall& call);

}  // namespace kivo
