/*
 * Supplies the retry policies for renames and reads, and repeats an attempt while it fails with an
 * error treated as a brief hold.
 */
#include "files/retry_policy.h"

#include <cerrno>
#include <thread>

namespace kivo::files {

void sleep_for(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

RetryPolicy rename_retry_policy() { return {150, std::chrono::milliseconds(10), sleep_for}; }

RetryPolicy read_retry_policy() { return {8, std::chrono::milliseconds(10), sleep_for}; }

bool is_retried_error(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

int retry_while_held(const RetryPolicy& policy, const std::function<int()>& attempt) {
  for (int made = 1;; ++made) {
    int error = attempt();
    // With 150 attempts the loop sleeps 149 times; the last failure is answered without a pause
    // after it.
    if (error == 0 || !is_retried_error(error) || made >= policy.attempts) return error;
    policy.sleep(policy.pause);
  }
}

}  // namespace kivo::files
