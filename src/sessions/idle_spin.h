// A bounded, adaptive spin for a thread about to sleep until work comes (a writer's next body,
// a reader's next frame). Waking a sleeping thread costs its waker a system call or a signal
// to another processor, and the woken thread a trip through the scheduler: on a virtual
// machine whose processor had gone idle that is most of what a small message's relay costs.
// A thread still looking takes the work within a microsecond, and its waker sends no signal.
// The spin runs only while the thread's recent idle spells were short, lasts about twice the
// last one and never longer than kLongestSpin, and only a few threads of the process spin at
// once (none where the process may use fewer than four processors), so a quiet session costs
// nothing and a busy one at most kLongestSpin of processor time a message.
#pragma once

#include <atomic>
#include <chrono>

namespace kivo {

class IdleSpin {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::nanoseconds kLongestSpin = std::chrono::microseconds(100);

  // Asks `ready` until it answers true or this spell's budget is spent; true when it did. With
  // no budget, or no spinning place free in the process, it answers false at once. `looks` is
  // how often `ready` is asked between two readings of the clock: many for a look at memory,
  // one for a look that is itself a system call.
  template <class Ready>
  bool spin(Ready ready, int looks = 32) {
    if (budget_ <= Clock::duration::zero()) return false;
    Place place;
    if (!place) return false;
    const auto until = Clock::now() + budget_;
    do {
      for (int i = 0; i < looks; ++i) {
        if (ready()) return true;
        relax();
      }
    } while (Clock::now() < until);
    return ready();
  }

  // How long the thread was idle, from finding nothing to do until the work came (by the spin
  // or after sleeping): the next spell's budget follows from it.
  void learn(Clock::duration idle);

  Clock::duration budget() const { return budget_; }

  // How many threads of the process may spin at once.
  static unsigned places();

 private:
  // One of the process's spinning places, held for one spin when one is free.
  class Place {
   public:
    Place();
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    explicit operator bool() const { return held_; }

   private:
    bool held_ = false;
  };

  // Tells the processor this is a wait loop: it saves power and leaves a sibling thread room.
  static void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  Clock::duration budget_{0};
};

}  // namespace kivo
