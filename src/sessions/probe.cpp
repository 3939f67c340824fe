/*
 * Finds the local address the system routes from. A UDP socket bound to any address is connected
 * to the destination, which only picks a route. getsockname then reads the chosen source address,
 * and inet_ntop turns it into text. lan_address does this toward a fixed public address.
 */
#include "sessions/probe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>

#include "sessions/socket_handle.h"

namespace kivo {

namespace {
// A well-known public server; connecting a UDP socket only picks the route, nothing is sent.
constexpr const char* kInternetProbeAddress = "1.1.1.1";
constexpr std::uint16_t kInternetProbePort = 80;

// A UDP socket bound to 0.0.0.0, port chosen by the system.
Result<SocketHandle> open_probe_socket() {
  SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Failure{system_error_text(errno)};
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) < 0)
    return Failure{system_error_text(errno)};
  return socket;
}

}  // namespace

Result<std::string> local_address_toward(const sockaddr_storage& destination) {
  auto probe = open_probe_socket();
  if (auto* failed = std::get_if<Failure>(&probe)) return *failed;
  const SocketHandle& socket = std::get<SocketHandle>(probe);
  // sockaddr_storage is larger than either form, so the length must match the family.
  socklen_t length = destination.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&destination), length) < 0)
    return Failure{system_error_text(errno)};
  sockaddr_storage local{};
  socklen_t local_length = sizeof local;
  // Only after connect does the socket carry the source address the route chose.
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &local_length) < 0)
    return Failure{system_error_text(errno)};
  // INET6_ADDRSTRLEN has room for both IPv4 and IPv6 text.
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = local.ss_family == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
  if (!inet_ntop(local.ss_family, raw, text, sizeof text)) return Failure{system_error_text(errno)};
  return std::string(text);
}

std::optional<std::string> lan_address() {
  sockaddr_storage destination{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&destination);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(kInternetProbePort);
  inet_pton(AF_INET, kInternetProbeAddress, &v4->sin_addr);
  auto local = local_address_toward(destination);
  // Any failure along the way becomes nothing.
  if (auto* address = std::get_if<std::string>(&local)) return *address;
  return std::nullopt;
}

}  // namespace kivo
