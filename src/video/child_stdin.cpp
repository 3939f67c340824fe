#include "video/child_stdin.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace kivo {

namespace {

// Holds SIGPIPE back on this thread while it writes, and swallows the one a write to a closed
// pipe raises, so the write just fails with EPIPE and no other thread sees the signal.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHeldBack() {
    if (raised_ && !was_pending_) {
      timespec no_wait{};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeldBack(const SigpipeHeldBack&) = delete;
  SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

  void note_epipe() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool was_pending_ = false;
  bool raised_ = false;
};

}  // namespace

ChildStdin& ChildStdin::operator=(ChildStdin&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ChildStdin::~ChildStdin() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChildStdin::write_all(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) return false;
  const int fd = fd_;
  SigpipeHeldBack held;
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EPIPE) held.note_epipe();
    return false;
  }
  return true;
}

}  // namespace kivo
