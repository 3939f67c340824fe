#include "platform/worker_pool.h"

#include <algorithm>
#include <string>

#include "platform/base/invariant.h"
#include "platform/base/stack_guard.h"

namespace kivo::platform {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, i] { work(i); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work(std::size_t index) {
  name_this_thread(("kivo-worker-" + std::to_string(index)).c_str());
  guard_this_thread_stack();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

WorkerPool& WorkerPool::shared() {
  // Long calls (an export, a connection attempt, a recording) each hold a worker for their
  // whole run, so keep enough that they never starve the short ones.
  static WorkerPool pool(std::max(16u, 2 * std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace kivo::platform
