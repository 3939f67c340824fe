/*
 * Maps page command names to handlers and runs them. dispatch_command finds the entry by name and
 * runs synchronous commands on the calling thread. It hands asynchronous commands to the shared
 * worker pool. run_and_answer turns the handler's result, or a thrown CommandError, into the one
 * reply sent through the call's responder.
 */
#include "lib/commands.h"

#include <array>

#include "files/file_commands.h"
#include "lib/app_ready.h"
#include "lipsync/lipsync_commands.h"
#include "platform/base/command_error.h"
#include "platform/worker_pool.h"
#include "record/record_commands.h"
#include "screen/screen_commands.h"
#include "sessions/session_commands.h"
#include "video/export_commands.h"

namespace kivo {

using platform::CommandCall;
using platform::InvokeReply;

namespace {

constexpr std::array<Command, 20> kCommands{{
    {"app_ready", Runs::sync, app_ready},
    {"launch_file", Runs::sync, launch_file},
    {"save_file", Runs::sync, save_file},
    {"open_file", Runs::sync, open_file},
    {"show_in_folder", Runs::sync, show_in_folder},
    {"screen_grab", Runs::sync, screen_grab},
    {"screen_patch", Runs::sync, screen_patch},
    {"screen_drop", Runs::sync, screen_drop},
    {"kivos_send", Runs::sync, kivos_send},
    {"kivos_leave", Runs::sync, kivos_leave},
    {"start_record", Runs::async, start_record},
    {"stop_record", Runs::async, stop_record},
    {"start_export", Runs::async, start_export},
    {"export_frame", Runs::async, export_frame},
    {"finish_export", Runs::async, finish_export},
    {"cancel_export", Runs::async, cancel_export},
    {"export_audio", Runs::async, export_audio},
    {"lip_sync", Runs::async, lip_sync},
    {"kivos_host", Runs::async, kivos_host},
    {"kivos_join", Runs::async, kivos_join},
}};

// Only CommandError is caught and turned into an error reply; any other exception leaves here with
// no reply sent.
void run_and_answer(const Command& command, CommandCall& call) {
  InvokeReply reply;
  try {
    reply = command.run(call);
  } catch (const CommandError& e) {
    reply = InvokeReply::error(e.what());
  }
  call.responder.respond(std::move(reply));
}

}  // namespace

std::span<const Command> command_table() { return kCommands; }

bool dispatch_command(CommandCall& call) {
  const Command* command = nullptr;
  // The scan does not stop at a match, so if a name were listed twice the later entry would run.
  for (const auto& c : kCommands)
    if (c.name == call.name) command = &c;
  if (!command) return false;

  if (command->runs == Runs::sync) {
    run_and_answer(*command, call);
  } else {
    // The call is moved into a shared_ptr the task holds, so it outlives this function; the
    // caller's call is left moved-from.
    platform::WorkerPool::shared().spawn(
        [command, moved = std::make_shared<CommandCall>(std::move(call))] {
          run_and_answer(*command, *moved);
        });
  }
  return true;
}

}  // namespace kivo
