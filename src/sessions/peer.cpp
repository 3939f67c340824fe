#include "sessions/peer.h"

namespace kivo {

bool MessageChannel::push(std::string body) {
  {
    std::lock_guard guard(lock_);
    if (receiver_gone_) return false;
    queue_.push_back(std::move(body));
  }
  ready_.notify_one();
  return true;
}

std::optional<std::string> MessageChannel::pop() {
  std::unique_lock guard(lock_);
  ready_.wait(guard, [this] { return !queue_.empty() || senders_gone_; });
  if (queue_.empty()) return std::nullopt;
  std::string body = std::move(queue_.front());
  queue_.pop_front();
  return body;
}

void MessageChannel::close_sending() {
  {
    std::lock_guard guard(lock_);
    senders_gone_ = true;
  }
  ready_.notify_all();
}

void MessageChannel::close_receiving() {
  std::deque<std::string> dropped;
  {
    std::lock_guard guard(lock_);
    receiver_gone_ = true;
    dropped.swap(queue_);
  }
}

}  // namespace kivo
