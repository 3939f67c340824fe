#include "sessions/idle_spin.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kivo {

namespace {

// Threads of the process spinning now.
std::atomic<unsigned> spinning{0};

unsigned usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

}  // namespace

// A quarter of the processors the process may run on, so that spinning never takes the
// machine from the threads doing the work.
unsigned IdleSpin::places() {
  static const unsigned places = usable_processors() / 4;
  return places;
}

IdleSpin::Place::Place() {
  unsigned now = spinning.load(std::memory_order_relaxed);
  while (now < places() && !spinning.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) {
  }
  held_ = now < places();
}

IdleSpin::Place::~Place() {
  if (held_) spinning.fetch_sub(1, std::memory_order_relaxed);
}

void IdleSpin::learn(Clock::duration idle) {
  // A spell longer than the longest spin says the work comes too far apart to wait for.
  budget_ = idle > kLongestSpin ? Clock::duration::zero() : std::min<Clock::duration>(2 * idle, kLongestSpin);
}

}  // namespace kivo
