// The one way native code gives up: a failed invariant ends the process at once.
#pragma once

#include <source_location>
#include <string_view>

namespace kivo {

// Writes one line naming the thread and the source location to stderr, then ends the
// process without unwinding, exit handlers or clean-up of any kind.
[[noreturn]] void fail_invariant(std::string_view message,
                                 std::source_location where = std::source_location::current());

// Names the calling thread so that a failed invariant can say where it happened.
void name_this_thread(const char* name);

// Turns uncaught exceptions into failed invariants for the whole process.
void install_failure_handlers();

}  // namespace kivo
