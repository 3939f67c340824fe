// The write end of a child's standard input (a stream socket).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"

namespace kivo {

class ChildStdin {
 public:
  explicit ChildStdin(int fd) : fd_(fd) {}  // takes the descriptor over
  // Dropping it closes our end: the child sees the end of its input.

  // Hands every byte of `data` to the child, returning once all of them are in the input. They
  // are not copied on the way: the input refers to the pages where they lie, so the memory must
  // stay as it is (and stay) until wait_until_read says the child has read it. False when the
  // child has ended or stopped reading. A closed input never raises SIGPIPE for the process.
  bool write(const std::uint8_t* data, std::size_t size);

  // Waits until the child has read everything written; false when it went without.
  bool wait_until_read() const;

 private:
  bool move_pages(const std::uint8_t* data, std::size_t size);

  UniqueFd fd_;
  // A pipe of our own that lends the pages on to the socket; none where it cannot be made.
  UniqueFd pages_out_, pages_in_;
  bool tried_pipe_ = false;
};

}  // namespace kivo
