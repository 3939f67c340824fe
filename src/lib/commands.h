// The command table and the one handler that every page command call goes through.
#pragma once

#include <span>
#include <string_view>

#include "platform/bridge.h"

namespace kivo {

enum class Runs { sync, async };

// A command does its work and answers; a CommandError it throws becomes its error answer.
using CommandFn = platform::InvokeReply (*)(platform::CommandCall& call);

struct Command {
  std::string_view name;
  Runs runs;
  CommandFn run;
};

std::span<const Command> command_table();

// Runs a known command (synchronous ones here, asynchronous ones on the worker pool) and
// answers true; answers false, leaving the call untouched, for an unknown name.
bool dispatch_command(platform::CommandCall& call);

}  // namespace kivo
