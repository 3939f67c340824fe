/*
 * Blocks SIGPIPE on the calling thread for the object's lifetime, noting whether one was already
 * pending, and on destruction consumes only a SIGPIPE raised meanwhile before restoring the
 * previous mask.
 */
#include "platform/base/sigpipe_held_back.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace kivo {

namespace {

bool sigpipe_pending() {
  sigset_t set;
  sigemptyset(&set);
  sigpending(&set);
  return sigismember(&set, SIGPIPE) == 1;
}

}  // namespace

SigpipeHeldBack::SigpipeHeldBack() {
  sigemptyset(&pipe_);
  sigaddset(&pipe_, SIGPIPE);
  was_pending_ = sigpipe_pending();
  pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
}

SigpipeHeldBack::~SigpipeHeldBack() {
  // A zero timeout makes sigtimedwait take the pending signal without waiting; the loop retries
  // only when it is interrupted.
  if (!was_pending_ && sigpipe_pending()) {
    timespec no_wait{};
    while (sigtimedwait(&pipe_, nullptr, &no_wait) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kivo
