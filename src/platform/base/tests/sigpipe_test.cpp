/*
 * Checks SigpipeHeldBack in two ways. A write to a pipe whose read end is closed fails with EPIPE
 * and leaves no signal or mask change behind. A SIGPIPE that was already pending and blocked
 * before the guard stays pending and blocked after it.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/sigpipe_held_back.h"

namespace kivo {
namespace {

bool sigpipe_pending() {
  sigset_t set;
  sigemptyset(&set);
  sigpending(&set);
  return sigismember(&set, SIGPIPE) == 1;
}

bool sigpipe_blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

TEST(SigpipeHeldBack, AWriteToAClosedPipeFailsAndLeavesNoSignalBehind) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[0]);
  ASSERT_FALSE(sigpipe_blocked());
  {
    SigpipeHeldBack held;
    EXPECT_TRUE(sigpipe_blocked());
    char byte = 'x';
    // SIGPIPE is blocked here, so the write returns -1 instead of the default action ending the
    // test program.
    EXPECT_EQ(::write(ends[1], &byte, 1), -1);  // the process lives on to see this
    EXPECT_EQ(errno, EPIPE);
  }
  EXPECT_FALSE(sigpipe_pending()) << "the raised signal is swallowed";
  EXPECT_FALSE(sigpipe_blocked()) << "the thread's mask is as it was";
  ::close(ends[1]);
}

TEST(SigpipeHeldBack, ASignalPendingBeforeIsLeftForItsOwner) {
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // Sets up the "owned by someone else" case: the signal is blocked first, then raised at this
  // thread, so it stays pending.
  pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
  pthread_kill(pthread_self(), SIGPIPE);
  ASSERT_TRUE(sigpipe_pending());
  { SigpipeHeldBack held; }
  EXPECT_TRUE(sigpipe_pending());
  EXPECT_TRUE(sigpipe_blocked()) << "blocked before, blocked after";
  // Consumes the test's own signal and unblocks SIGPIPE, so later tests on this thread start with
  // it neither pending nor blocked.
  timespec no_wait{};
  sigtimedwait(&pipe_set, nullptr, &no_wait);
  pthread_sigmask(SIG_UNBLOCK, &pipe_set, nullptr);
}

}  // namespace
}  // namespace kivo
