// The configuration becomes the application context on a thread of its own with an 8 MiB
// stack, whatever the main thread's stack is.
#include <optional>

#include "lib/config.h"
#include "platform/base/invariant.h"
#include "platform/base/stack_thread.h"

namespace kivo {

platform::AppContext build_context_on_thread(const platform::EmbeddedFiles& files) {
  std::optional<platform::AppContext> slot;
  if (!run_on_stack_thread("kivo-context", 8 * 1024 * 1024, [&] { slot = generate_context(files); }))
    fail_invariant("unable to create thread with 8MiB stack");
  return std::move(*slot);
}

}  // namespace kivo
