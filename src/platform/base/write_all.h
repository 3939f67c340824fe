// Writing a whole buffer to a file, pipe or socket: the one loop that files, export and
// sessions share.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/base/command_error.h"

namespace kivo {

// Answers how many bytes it took, or -1 with errno set, as write(2) does.
using WriteSome = std::function<ssize_t(const std::uint8_t* data, std::size_t size)>;

// The loop itself: repeats partial and interrupted writes until every byte is taken. A write
// that takes no bytes fails with "failed to write whole buffer"; any other failure answers the
// system error's text.
std::optional<Failure> write_through(std::span<const std::uint8_t> bytes, const WriteSome& write_some);

// write_through with write(2).
std::optional<Failure> write_all(int fd, std::span<const std::uint8_t> bytes);

// The same through send(2) on a socket, with MSG_NOSIGNAL (a peer that went away is an error,
// not a SIGPIPE for the process) and `flags`.
std::optional<Failure> send_all(int fd, std::span<const std::uint8_t> bytes, int flags = 0);

}  // namespace kivo
