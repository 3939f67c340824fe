// The router step of hosting: opening the session's port on the internet gateway through UPnP,
// and closing it again when the session ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

inline constexpr std::chrono::milliseconds kHostGatewaySearch{3000};
inline constexpr std::chrono::milliseconds kLeaveGatewaySearch{2000};
inline constexpr const char* kMappingDescription = "Kivo - Kivos session";

struct RouterOutcome {
  std::optional<std::string> public_address;  // when the mapping was made
  std::optional<std::string> router;          // otherwise: why the internet cannot reach us
  bool mapped() const { return public_address.has_value(); }
};

// Maps TCP `port` on the gateway to this computer's `port`, without expiry.
RouterOutcome open_router_port(std::uint16_t port, std::chrono::milliseconds search_limit);

// Deletes the mapping of TCP `port`; every failure is ignored.
void delete_router_port(std::uint16_t port, std::chrono::milliseconds search_limit);

// False for addresses that cannot be reached from the internet (private, shared, loopback,
// link-local, unspecified); true for every other IPv4 or IPv6 address text.
bool is_internet_address(std::string_view address);

}  // namespace kivo
