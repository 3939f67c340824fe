/*
 * Keeps the one screen copy in a static slot, made on first use and guarded by a mutex; callers
 * get shared pointers, so a replaced or dropped copy is freed only by its last holder.
 */
#include "screen/screen_grab.h"

#include <mutex>
#include <utility>

namespace kivo {

namespace {

struct GrabSlot {
  std::mutex lock;
  std::shared_ptr<const ScreenGrab> grab;
};

GrabSlot& slot() {
  static GrabSlot grab_slot;
  return grab_slot;
}

}  // namespace

void store_grab(ScreenGrab grab) {
  auto made = std::make_shared<const ScreenGrab>(std::move(grab));
  std::shared_ptr<const ScreenGrab> old;
  {
    std::lock_guard hold(slot().lock);
    old = std::exchange(slot().grab, std::move(made));
  }
  // `old` frees its pixels here, outside the lock.
}

void drop_grab() {
  // Declared before the lock guard, so it is destroyed after the lock is released and the pixels
  // are freed outside the lock.
  std::shared_ptr<const ScreenGrab> old;
  std::lock_guard hold(slot().lock);
  old = std::move(slot().grab);
}

std::shared_ptr<const ScreenGrab> current_grab() {
  std::lock_guard hold(slot().lock);
  return slot().grab;
}

}  // namespace kivo
