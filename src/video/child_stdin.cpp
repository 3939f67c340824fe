#include "video/child_stdin.h"

#include <unistd.h>

#include <cerrno>

#include "platform/base/sigpipe_held_back.h"

namespace kivo {

bool ChildStdin::write_all(const std::uint8_t* data, std::size_t size) {
  if (!fd_) return false;
  const int fd = fd_.get();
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
    return false;
  }
  return true;
}

}  // namespace kivo
