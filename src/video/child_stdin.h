// The write end of a child's standard input (a pipe or a stream socket).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"

namespace kivo {

class ChildStdin {
 public:
  explicit ChildStdin(int fd) : fd_(fd) {}  // takes the descriptor over
  // Dropping it closes our end: the child sees the end of its input.

  // Writes every byte straight from `data`, repeating partial writes; false when the child
  // has ended or stopped reading. A closed input never raises SIGPIPE for the process.
  bool write_all(const std::uint8_t* data, std::size_t size);

 private:
  UniqueFd fd_;
};

}  // namespace kivo
