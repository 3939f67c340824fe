/*
 * Starts named, detached threads and keeps a count of those still running. The count rises before
 * the thread exists and falls only after its body and the body's captures are destroyed.
 */
#include "sessions/session_threads.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/base/invariant.h"

namespace kivo {

namespace {
std::atomic<std::size_t> running{0};
}

void start_session_thread(const char* name, std::function<void()> body) {
  // Counted before the start, so a waiter never sees zero while a thread is about to begin.
  running.fetch_add(1);
  try {
    std::thread([name, body = std::move(body)]() mutable {
      name_this_thread(name);
      {
        // The body is moved into an inner scope so its captures are destroyed before the count
        // falls.
        auto run = std::move(body);
        run();
      }
      running.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    fail_invariant(std::string("could not start the thread ") + name + ": " + e.what());
  }
}

std::size_t running_session_threads() { return running.load(); }

}  // namespace kivo
