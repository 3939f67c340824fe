// Hosting a session: listening on the first free port of the range, the session key, the
// addresses guests can use, the accept thread and one connection thread per guest.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/command_error.h"
#include "platform/framework.h"
#include "sessions/router.h"

namespace kivo {

inline constexpr std::uint16_t FIRST_PORT = 47017;
inline constexpr std::uint16_t LAST_PORT = 47024;
inline constexpr std::string_view KEY_ALPHABET = "abcdefghjkmnpqrstuvwxyz23456789";
inline constexpr std::size_t kKeyLength = 16;
inline constexpr std::uint32_t MAX_PENDING_HELLOS = 32;

// The waits of a hosting session. Tests shorten them; the program keeps these values.
struct HostOptions {
  std::chrono::milliseconds hello_wait{10000};  // each wait for the hello's bytes
  std::chrono::milliseconds gateway_search = kHostGatewaySearch;
};

struct HostingInfo {
  std::uint16_t port = 0;
  std::string key;
  std::optional<std::string> lan;
  std::optional<std::string> public_address;
  std::optional<std::string> router;
};

// {port, key, lan, public, router}, in that order.
std::string hosting_info_json(const HostingInfo& info);

// 16 characters of KEY_ALPHABET from two independent numbers of the system's random source.
std::string make_session_key();

// Ends any session of this computer, then hosts a new one.
Result<HostingInfo> host_session(platform::AppHandle& app, const HostOptions& options = {});

}  // namespace kivo
