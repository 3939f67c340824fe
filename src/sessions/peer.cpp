/*
 * The writer's queue: push appends under the lock and then wakes the receiver. pop first spins on
 * news_ without the lock and then waits on the condition variable. close_sending marks the end for
 * pop. close_receiving makes later pushes fail.
 */
#include "sessions/peer.h"

namespace kivo {

bool MessageChannel::push(std::string body) {
  {
    std::lock_guard guard(lock_);
    if (receiver_gone_) return false;
    queue_.push_back(std::move(body));
    // Set before the lock is released, with release order, so the spinning receiver sees it
    // together with the body.
    news_.store(true, std::memory_order_release);
  }
  // Costs nothing when the receiver is spinning rather than waiting.
  ready_.notify_one();
  return true;
}

std::optional<std::string> MessageChannel::pop() {
  std::unique_lock guard(lock_);
  if (queue_.empty() && !senders_gone_) {
    guard.unlock();
    const auto idle_from = IdleSpin::Clock::now();
    // The result is ignored: the wait below checks again under the lock and returns at once if the
    // spin found something.
    spin_.spin([this] { return news_.load(std::memory_order_acquire); });
    guard.lock();
    ready_.wait(guard, [this] { return !queue_.empty() || senders_gone_; });
    spin_.learn(IdleSpin::Clock::now() - idle_from);
  }
  if (queue_.empty()) return std::nullopt;
  std::string body = std::move(queue_.front());
  queue_.pop_front();
  // Cleared only when nothing is left to answer.
  if (queue_.empty() && !senders_gone_) news_.store(false, std::memory_order_relaxed);
  return body;
}

void MessageChannel::close_sending() {
  {
    std::lock_guard guard(lock_);
    senders_gone_ = true;
    news_.store(true, std::memory_order_release);
  }
  ready_.notify_all();
}

void MessageChannel::close_receiving() {
  std::deque<std::string> dropped;
  {
    std::lock_guard guard(lock_);
    receiver_gone_ = true;
    // Swapped out, so the dropped bodies are freed after the lock is released.
    dropped.swap(queue_);
  }
}

}  // namespace kivo
