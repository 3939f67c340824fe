/*
 * Starts the native side. It guards the main thread, registers dialogs, managed state, the command
 * dispatcher and the backdrop source, builds the context on its own thread, then builds the app
 * and runs the event loop. The process ends through _Exit with the loop's code.
 */
#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "lib/commands.h"
#include "lib/config.h"
#include "platform/base/invariant.h"
#include "platform/base/stack_guard.h"
#include "record/recorder.h"
#include "screen/screen_grab.h"
#include "sessions/session_commands.h"
#include "video/exporting.h"

namespace kivo {

void on_run_event(platform::AppHandle&, platform::RunEvent event) {
  if (event == platform::RunEvent::exit) leave_session();
}

void run() {
  install_failure_handlers();
  guard_this_thread_stack();

  platform::Builder builder;
  builder.with_dialogs();
  // Managed state lives as long as the process: run never returns, and the process ends
  // without dropping it.
  Exporting exporting;
  Recorder recorder;
  builder.manage(exporting);
  builder.manage(recorder);
  builder.on_command(dispatch_command);
  builder.on_backdrop(current_grab);

  platform::AppContext context = build_context_on_thread(embedded_files());

  std::string error;
  auto app = builder.build(std::move(context), error);
  if (!app) fail_invariant("error while running Kivo: " + error);

  int code = platform::run_event_loop(*app, on_run_event);
  // _Exit does not flush stdio buffers, so pending output is flushed here first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace kivo
