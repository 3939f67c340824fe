// Session threads are detached: nothing waits for them. They are counted so that a caller can
// tell when every one of them has ended.
#pragma once

#include <cstddef>
#include <functional>

namespace kivo {

// Starts a detached thread; a thread that cannot be started stops the process.
void start_session_thread(const char* name, std::function<void()> body);

// Session threads still running (their start data are released before they count as ended).
std::size_t running_session_threads();

}  // namespace kivo
