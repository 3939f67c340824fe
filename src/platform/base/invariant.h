// The one way native code gives up: a failed invariant ends the process at once.
#pragma once

#include <string_view>

namespace kivo {

// Writes one line naming the thread and the source location to stderr, then ends the
// process without unwinding, exit handlers or clean-up of any kind.
// The place is the caller's (the builtins, unlike std::source_location, every compiler here has).
[[noreturn]] void fail_invariant(std::string_view message, const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE());

// Names the calling thread so that a failed invariant can say where it happened.
void name_this_thread(const char* name);

// Turns uncaught exceptions into failed invariants for the whole process.
void install_failure_handlers();

}  // namespace kivo
