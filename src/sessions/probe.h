// Learning which local address the system would use toward a destination, with a UDP socket
// that is connected but never sends anything.
#pragma once

#include <optional>
#include <string>
#include <sys/socket.h>

#include "platform/base/command_error.h"

namespace kivo {

// This computer's IP address (text, without port) on the route to `destination`.
Result<std::string> local_address_toward(const sockaddr_storage& destination);

// This computer's address on the route to the internet; nothing when it cannot be learned.
std::optional<std::string> lan_address();

}  // namespace kivo
