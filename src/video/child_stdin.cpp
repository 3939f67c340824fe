#include "video/child_stdin.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/base/sigpipe_held_back.h"
#include "platform/base/write_all.h"

namespace kivo {

bool ChildStdin::write(const std::uint8_t* data, std::size_t size) {
  if (!fd_) return false;
  SigpipeHeldBack held;
  if (!tried_pipe_) {
    tried_pipe_ = true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      pages_out_ = UniqueFd(ends[0]);
      pages_in_ = UniqueFd(ends[1]);
      fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    }
  }
  if (!pages_in_) return !kivo::write_all(fd_.get(), {data, size});
  return move_pages(data, size);
}

// The pages go into our pipe by reference (vmsplice) and on from it into the socket, still by
// reference (splice): the child's read is the bytes' only copy, as when it reads a file. Our
// pipe is empty whenever this starts a round, so each round takes as much as the pipe holds.
bool ChildStdin::move_pages(const std::uint8_t* data, std::size_t size) {
  while (size) {
    iovec part{const_cast<std::uint8_t*>(data), size};
    ssize_t lent = vmsplice(pages_in_.get(), &part, 1, 0);
    if (lent < 0 && errno == EINTR) continue;
    if (lent <= 0) return false;
    for (ssize_t moved = 0; moved < lent;) {
      ssize_t now = splice(pages_out_.get(), nullptr, fd_.get(), nullptr, std::size_t(lent - moved), 0);
      if (now < 0 && errno == EINTR) continue;
      // Pages left in our pipe are its own references: nothing reads them, they go with it.
      if (now <= 0) return false;
      moved += now;
    }
    data += lent;
    size -= std::size_t(lent);
  }
  return true;
}

// The socket refers to our pages until the child has read them: the bytes are ours to change
// only once nothing of them is left unread. The system tells no one when that happens, so this
// looks, waiting a little longer each time, but never long past the moment the child is done
// (it may be waiting for the next frame by then); a child that went away ends the wait (its unread
// bytes are dropped with its end, and POLLHUP comes whatever events are asked for).
bool ChildStdin::wait_until_read() const {
  if (!fd_) return false;
  long pause_ns = 20'000;
  for (;;) {
    int unread = 0;
    if (ioctl(fd_.get(), SIOCOUTQ, &unread) != 0) return false;
    if (unread == 0) return true;
    pollfd watch{fd_.get(), 0, 0};
    timespec pause{0, pause_ns};
    int ready = ppoll(&watch, 1, &pause, nullptr);
    if (ready < 0 && errno != EINTR) return false;
    // Gone: the frame arrived only if nothing of it is left.
    if (ready > 0) return ioctl(fd_.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
    pause_ns = std::min(pause_ns * 2, 200'000L);
  }
}

}  // namespace kivo
