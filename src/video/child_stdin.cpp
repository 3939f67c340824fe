#include "video/child_stdin.h"

#include "platform/base/sigpipe_held_back.h"
#include "platform/base/write_all.h"

namespace kivo {

bool ChildStdin::write_all(const std::uint8_t* data, std::size_t size) {
  if (!fd_) return false;
  SigpipeHeldBack held;
  return !kivo::write_all(fd_.get(), {data, size});
}

}  // namespace kivo
