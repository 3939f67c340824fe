// The one reader of "host:port": join codes (no default port) and the router's description URL
// (port 80 when none is written).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "sessions/socket_address.h"

namespace kivo {
namespace {

// "a.b.c.d:port" or "[v6]:port" back from the address; "" for none.
std::string shown(const std::optional<sockaddr_storage>& address) {
  if (!address) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (address->ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&*address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&*address);
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

TEST(SocketAddress, AJoinCodesAddressNeedsItsPort) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1:47017", "127.0.0.1:47017"},
      {"10.0.0.7:1", "10.0.0.7:1"},
      {"192.0.2.10:0", "192.0.2.10:0"},
      {"192.0.2.10:65535", "192.0.2.10:65535"},
      {"192.0.2.10:08080", "192.0.2.10:8080"},  // five digits, a leading zero among them
      {"[::1]:47017", "[::1]:47017"},
      {"[fe80::2]:80", "[fe80::2]:80"},
      {"127.0.0.1", ""},
      {"127.0.0.1:", ""},
      {"127.0.0.1:65536", ""},
      {"127.0.0.1:000080", ""},  // six digits
      {"127.0.0.1:+80", ""},
      {"127.0.0.1:8o", ""},
      {"localhost:47017", ""},  // host names are not addresses
      {"1.2.3:47017", ""},
      {"::1:47017", ""},  // IPv6 needs its brackets
      {"[::1]", ""},
      {"[::1]:", ""},
      {"[::1]47017", ""},
      {"[127.0.0.1]:80", ""},
      {"[::1:80", ""},
      {":47017", ""},
      {"", ""},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(shown(parse_socket_address(text)), address) << text;
}

TEST(SocketAddress, WithADefaultPortThePortMayBeLeftOut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"192.168.1.1:5000", "192.168.1.1:5000"},
      {"192.168.1.1", "192.168.1.1:80"},
      {"192.168.1.1:", "192.168.1.1:80"},
      {"[fe80::1]:49152", "[fe80::1]:49152"},
      {"[fe80::1]", "[fe80::1]:80"},
      {"[fe80::1]:", "[fe80::1]:80"},
      {"[fe80::1]x", ""},
      {"192.168.1.1:99999", ""},
      {"router.local", ""},
      {"", ""},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(shown(parse_socket_address(text, 80)), address) << text;
}

}  // namespace
}  // namespace kivo
