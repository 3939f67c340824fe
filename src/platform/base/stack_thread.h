// Running one piece of work on a thread of its own with a given stack reservation.
#pragma once

#include <cstddef>
#include <functional>

namespace kivo {

// Runs `work` on a new thread named `name` whose stack is `stack_bytes` and waits for it.
// Answers false when the thread cannot be made.
bool run_on_stack_thread(const char* name, std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace kivo
