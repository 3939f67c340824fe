/*
 * Runs work on a new pthread with the given stack size, named and stack-guarded first, then joins
 * it. Job lives on the caller's stack and points at work, which stays valid because the caller
 * waits in join until the thread ends.
 */
#include "platform/base/stack_thread.h"

#include <pthread.h>

#include "platform/base/invariant.h"
#include "platform/base/stack_guard.h"

namespace kivo {

namespace {

struct Job {
  const char* name;
  const std::function<void()>* work;
};

void* start(void* raw) {
  auto* job = static_cast<Job*>(raw);
  name_this_thread(job->name);
  guard_this_thread_stack();
  (*job->work)();
  return nullptr;
}

}  // namespace

bool run_on_stack_thread(const char* name, std::size_t stack_bytes, const std::function<void()>& work) {
  Job job{name, &work};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // A stack size the system refuses, for example one below its minimum, means no thread is made
  // and the answer is false.
  bool made = pthread_attr_setstacksize(&attr, stack_bytes) == 0 && pthread_create(&thread, &attr, start, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!made) return false;
  // Once the thread exists it holds pointers into this frame, so a failed join ends the process
  // instead of returning.
  if (pthread_join(thread, nullptr) != 0) fail_invariant("could not wait for thread");
  return true;
}

}  // namespace kivo
