// Writing where the other end may have gone without a SIGPIPE ending the process.
#pragma once

#include <signal.h>

namespace kivo {

// Holds SIGPIPE back on the calling thread for the owner's lifetime and, at its end, swallows the
// one that writes to a closed pipe or socket raised meanwhile, so those writes just fail with
// EPIPE and no other thread sees the signal. For writes that cannot say MSG_NOSIGNAL: a pipe, or
// a library's own send() calls.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack();
  ~SigpipeHeldBack();
  SigpipeHeldBack(const SigpipeHeldBack&) = delete;
  SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool was_pending_ = false;  // one raised before us is left for its owner
};

}  // namespace kivo
