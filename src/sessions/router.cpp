#include "sessions/router.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <variant>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include "platform/base/command_error.h"
#include "platform/base/sigpipe_held_back.h"
#include "sessions/probe.h"
#include "sessions/socket_address.h"

namespace kivo {

namespace {

constexpr const char* kNoAnswer = "the router did not answer (UPnP may be switched off)";
constexpr const char* kNoAddress = "the router would not say its address on the internet";

// The SSDP search types of an internet gateway, all sent at once so that the whole search
// waits only once, for at most the search limit.
constexpr const char* kGatewayTypes[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
    "upnp:rootdevice",
    nullptr,
};

struct DeviceListFree {
  void operator()(UPNPDev* list) const { freeUPNPDevlist(list); }
};

// A gateway that answered the search and whose description names a WAN connection service.
class Gateway {
 public:
  Gateway() = default;
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;
  ~Gateway() {
    if (has_urls_) FreeUPNPUrls(&urls_);
  }

  // Searches the local network; false when no usable gateway answered.
  bool find(std::chrono::milliseconds limit) {
    int error = 0;
    // "" skips asking a local SSDP daemon: only the network's answer counts.
    std::unique_ptr<UPNPDev, DeviceListFree> devices(upnpDiscoverDevices(
        kGatewayTypes, static_cast<int>(limit.count()), nullptr, "", 0, 0, 2, &error, 1));
    for (UPNPDev* device = devices.get(); device; device = device->pNext) {
      char lan[64] = {};
      if (has_urls_) FreeUPNPUrls(&urls_);
      std::memset(&urls_, 0, sizeof urls_);
      std::memset(&data_, 0, sizeof data_);
      has_urls_ = UPNP_GetIGDFromUrl(device->descURL, &urls_, &data_, lan, sizeof lan) == 1;
      if (has_urls_ && data_.first.servicetype[0] && urls_.controlURL && urls_.controlURL[0]) {
        description_url_ = device->descURL;
        return true;
      }
    }
    return false;
  }

  const char* control_url() const { return urls_.controlURL; }
  const char* service_type() const { return data_.first.servicetype; }
  const std::string& description_url() const { return description_url_; }

 private:
  UPNPUrls urls_{};
  IGDdatas data_{};
  bool has_urls_ = false;
  std::string description_url_;
};

// The gateway's socket address from its description URL ("http://host[:port]/...").
std::optional<sockaddr_storage> gateway_address(const std::string& url) {
  std::string_view rest = url;
  constexpr std::string_view scheme = "http://";
  if (rest.substr(0, scheme.size()) != scheme) return std::nullopt;
  rest.remove_prefix(scheme.size());
  return parse_socket_address(rest.substr(0, rest.find('/')), 80);
}

std::string upnp_error_text(int code) {
  if (const char* text = strupnperror(code)) return text;
  return "UPnP error " + std::to_string(code);
}

}  // namespace

bool is_internet_address(std::string_view text) {
  std::string address(text);
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    std::uint32_t a = ntohl(v4.s_addr);
    auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return !(a == 0 || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
             in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
    return !(IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LOOPBACK(&v6));
  return false;
}

RouterOutcome open_router_port(std::uint16_t port, std::chrono::milliseconds search_limit) {
  // The UPnP client writes to the router with plain send(): a router that drops the connection
  // early would raise SIGPIPE, and that would end the process.
  SigpipeHeldBack held_back;
  Gateway gateway;
  if (!gateway.find(search_limit)) return {std::nullopt, kNoAnswer};

  auto destination = gateway_address(gateway.description_url());
  if (!destination) return {std::nullopt, system_error_text(EINVAL)};
  auto local = local_address_toward(*destination);
  if (auto* failed = std::get_if<Failure>(&local)) return {std::nullopt, failed->text};

  char external[64] = {};  // the client writes at most 16 bytes for IPv4, 40 for IPv6
  if (UPNP_GetExternalIPAddress(gateway.control_url(), gateway.service_type(), external) != UPNPCOMMAND_SUCCESS ||
      !external[0])
    return {std::nullopt, kNoAddress};
  if (!is_internet_address(external)) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, external, &v4) != 1 && inet_pton(AF_INET6, external, &v6) != 1)
      return {std::nullopt, kNoAddress};
    return {std::nullopt, std::string("the router's own address is ") + external +
                              ", which is not on the internet - there is a second router in front of it "
                              "(often the provider's), so a port forward will not reach you either"};
  }

  std::string port_text = std::to_string(port);
  int result = UPNP_AddPortMapping(gateway.control_url(), gateway.service_type(), port_text.c_str(),
                                   port_text.c_str(), std::get<std::string>(local).c_str(), kMappingDescription,
                                   "TCP", nullptr, "0");
  if (result != UPNPCOMMAND_SUCCESS)
    return {std::nullopt, "the router would not open port " + port_text + " (" + upnp_error_text(result) + ")"};
  return {std::string(external), std::nullopt};
}

void delete_router_port(std::uint16_t port, std::chrono::milliseconds search_limit) {
  SigpipeHeldBack held_back;
  Gateway gateway;
  if (!gateway.find(search_limit)) return;
  std::string port_text = std::to_string(port);
  UPNP_DeletePortMapping(gateway.control_url(), gateway.service_type(), port_text.c_str(), "TCP", "");
}

}  // namespace kivo
