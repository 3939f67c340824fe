/*
 * Turns "a.b.c.d:port" or "[v6]:port" into a sockaddr_storage. The host is split from the port by
 * the closing bracket or the last colon, and then converted with inet_pton, so host names fail.
 */
#include "sessions/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace kivo {

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits at most means value stays at or below 99999, so the loop cannot overflow before
  // the range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<sockaddr_storage> parse_socket_address(std::string_view text,
                                                     std::optional<std::uint16_t> default_port) {
  // Only a leading bracket marks IPv6. Unbracketed text such as "::1" is split at its last colon,
  // giving host ":", and then fails as IPv4.
  const bool v6 = !text.empty() && text.front() == '[';
  std::string_view host = text;
  std::optional<std::string_view> port_text;  // what follows the host's colon, when there is one
  if (v6) {
    auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
    }
  } else if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  auto port = port_text && !port_text->empty() ? parse_port(*port_text) : default_port;
  if (!port) return std::nullopt;

  // Zeroed first, so the bytes the family does not use, such as sin6_flowinfo and sin6_scope_id,
  // are zero.
  sockaddr_storage address{};
  std::string host_text(host);
  if (v6) {
    auto* v6_address = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET6, host_text.c_str(), &v6_address->sin6_addr) != 1) return std::nullopt;
    v6_address->sin6_family = AF_INET6;
    v6_address->sin6_port = htons(*port);
  } else {
    auto* v4_address = reinterpret_cast<sockaddr_in*>(&address);
    if (inet_pton(AF_INET, host_text.c_str(), &v4_address->sin_addr) != 1) return std::nullopt;
    v4_address->sin_family = AF_INET;
    v4_address->sin_port = htons(*port);
  }
  return address;
}

}  // namespace kivo
