// How file operations that another program may briefly hold are repeated: only after "access
// denied" or "busy", a fixed number of times, a fixed pause apart.
#pragma once

#include <chrono>
#include <functional>

namespace kivo::files {

using Sleep = std::function<void(std::chrono::milliseconds)>;

struct RetryPolicy {
  int attempts;                     // the first try included
  std::chrono::milliseconds pause;  // before each repeated attempt
  Sleep sleep;                      // how the pause is waited out; tests count instead
};

void sleep_for(std::chrono::milliseconds pause);

// Renaming a saved file into place: 150 attempts, 10 ms apart (about 1.5 s in all).
RetryPolicy rename_retry_policy();
// Reading a file: 8 attempts, 10 ms apart.
RetryPolicy read_retry_policy();

// Access denied (EACCES, EPERM) and busy (EBUSY) are what another program's brief hold looks
// like here; every other error is final.
bool is_retried_error(int error);

// Runs `attempt` (answering 0 or an errno) until it succeeds, fails with an error that is not
// retried, or has used the policy's attempts, pausing between them; answers its last result.
int retry_while_held(const RetryPolicy& policy, const std::function<int()>& attempt);

}  // namespace kivo::files
