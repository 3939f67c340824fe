// Start-up and shut-down of the native side.
#pragma once

#include "platform/framework.h"

namespace kivo {

// Builds the application, runs the event loop and ends the process with the loop's exit code.
[[noreturn]] void run();

// The run-event handler: ends a shared session when the application exits.
void on_run_event(platform::AppHandle& app, platform::RunEvent event);

}  // namespace kivo
