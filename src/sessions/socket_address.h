// Reading a numeric socket address, "a.b.c.d:port" or "[v6]:port": the host's address in a join
// code and the router's in its description URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/socket.h>

namespace kivo {

// Host names are not addresses. The port is one to five decimal digits, at most 65535. Without a
// default port it must be given; with one, ":port" may be left out or left empty, as in a URL.
std::optional<sockaddr_storage> parse_socket_address(std::string_view text,
                                                     std::optional<std::uint16_t> default_port = std::nullopt);

}  // namespace kivo
