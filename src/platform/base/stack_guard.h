// A thread that runs off the end of its stack says so in one line and ends the process,
// instead of dying of a bare segmentation fault.
#pragma once

namespace kivo {

// Gives the calling thread an alternate signal stack and installs (once) the handler that tells
// a stack overflow from any other fault. Call it at the start of every long-lived thread.
void guard_this_thread_stack();

}  // namespace kivo
