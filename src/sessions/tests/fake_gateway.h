// A small internet gateway on loopback for the router tests: it answers SSDP searches on
// 239.255.255.250:1900 and serves a device description and the WANIPConnection actions
// GetExternalIPAddress, AddPortMapping and DeletePortMapping over HTTP, refusing on request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sessions/socket_handle.h"
#include "sessions/tests/loopback.h"

namespace kivo::testing {

// One background thread polls the SSDP socket and the HTTP listener and answers whichever is
// ready. Every SOAP request is recorded, so tests can read the actions back; the public fields
// choose the address to report and which actions to refuse.
class FakeGateway {
 public:
  struct Action {
    std::string name;  // "AddPortMapping", ...
    std::string body;  // the SOAP request
  };

  // Answered to GetExternalIPAddress unless refuse_external_address is set.
  std::string external_address = "203.0.113.7";
  // When set, GetExternalIPAddress is answered with UPnP error 501.
  bool refuse_external_address = false;
  // Answered to AddPortMapping only; DeletePortMapping is always accepted.
  int refuse_mapping = 0;  // a UPnP error code, or 0 to accept

  FakeGateway() {
    ssdp_ = SocketHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int on = 1;
    ::setsockopt(ssdp_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(1900);
    // Bound to any address, since datagrams sent to the multicast group carry the group, not a
    // unicast address, as their destination.
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(::bind(ssdp_.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ip_mreq group{};
    inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
    // Joins the SSDP group on the loopback interface, so searches sent there reach this socket.
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::setsockopt(ssdp_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0)
        << "multicast on loopback needs the test's private network";
    // http_port_ is passed in and is also the port that the LOCATION header names.
    http_ = listen_loopback(http_port_);
    // Started last, after both sockets exist, because serve polls them at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeGateway() {
    // serve checks stop_ after every poll of at most 20 ms, so the join waits that long plus any
    // HTTP request being answered, which its 2-second receive limit bounds.
    stop_ = true;
    thread_.join();
  }

  std::vector<Action> actions() {
    std::lock_guard guard(lock_);
    // A copy is returned, so callers can read it while the thread records more.
    return actions_;
  }
  std::vector<Action> actions_named(const std::string& name) {
    std::vector<Action> found;
    for (auto& a : actions())
      if (a.name == name) found.push_back(a);
    return found;
  }
  int searches() { return searches_.load(); }

  // The text of one SOAP argument, e.g. value_of(body, "NewExternalPort").
  static std::string value_of(const std::string& body, const std::string& name) {
    // Finds only the first opening tag. A missing tag gives "<absent>", which tells it apart from
    // an empty value.
    auto open = body.find("<" + name + ">");
    if (open == std::string::npos) return "<absent>";
    open += name.size() + 2;
    // For "<NewExternalPort>47017</NewExternalPort>", open moves past the 17-character tag and the
    // substring up to the closing tag is "47017".
    return body.substr(open, body.find("</" + name + ">", open) - open);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd fds[2] = {{ssdp_.get(), POLLIN, 0}, {http_.get(), POLLIN, 0}};
      // The 20 ms timeout lets the loop see stop_ even with no traffic; errors and timeouts just
      // go round again.
      if (::poll(fds, 2, 20) <= 0) continue;
      if (fds[0].revents & POLLIN) answer_search();
      if (fds[1].revents & POLLIN) answer_http();
    }
  }

  void answer_search() {
    char buffer[2048];
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    ssize_t n = ::recvfrom(ssdp_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n <= 0) return;
    std::string request(buffer, std::size_t(n));
    // Only M-SEARCH requests are answered and counted; any other datagram on the group is dropped.
    if (request.rfind("M-SEARCH", 0) != 0) return;
    ++searches_;
    std::string st = header(request, "ST");
    // The ST header is echoed, so the answer matches whatever search target was asked for, and
    // LOCATION points at this gateway's own description.
    std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                        "\r\nUSN: uuid:kivo-test-gateway::" + st + "\r\nEXT:\r\nSERVER: test UPnP/1.1\r\nLOCATION: http://127.0.0.1:" +
                        std::to_string(http_port_) + "/rootDesc.xml\r\n\r\n";
    ::sendto(ssdp_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
  }

  // Header names are upper-cased before comparing, so callers pass them in upper case. The request
  // line is skipped because the scan starts after the first CRLF; leading spaces of the value are
  // dropped, and an absent header gives an empty string.
  static std::string header(const std::string& request, const std::string& name) {
    std::size_t at = 0;
    while ((at = request.find("\r\n", at)) != std::string::npos) {
      at += 2;
      auto colon = request.find(':', at);
      if (colon == std::string::npos) break;
      std::string key = request.substr(at, colon - at);
      for (auto& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (key == name) {
        auto value_start = request.find_first_not_of(' ', colon + 1);
        return request.substr(value_start, request.find("\r\n", value_start) - value_start);
      }
    }
    return {};
  }

  void answer_http() {
    SocketHandle connection(::accept4(http_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) return;
    // A 2-second limit keeps a client that never finishes its request from stalling the only
    // thread.
    set_receive_limit(connection.get(), std::chrono::milliseconds(2000));
    std::string request;
    char buffer[4096];
    std::size_t body_at = std::string::npos, length = 0;
    for (;;) {
      ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, std::size_t(n));
      // The end of the headers is looked for only until it is found; Content-Length then gives the
      // number of body bytes to wait for, or 0 when it is absent.
      if (body_at == std::string::npos && (body_at = request.find("\r\n\r\n")) != std::string::npos) {
        body_at += 4;
        std::string text = header(request, "CONTENT-LENGTH");
        length = text.empty() ? 0 : std::stoul(text);
      }
      // Stops once the headers and the whole body are in, without waiting for the client to close.
      if (body_at != std::string::npos && request.size() >= body_at + length) break;
    }
    // A request cut off before its headers ended gets no answer at all.
    if (body_at == std::string::npos) return;
    std::string body = request.substr(body_at);
    std::string status = "200 OK", content;
    if (request.rfind("GET ", 0) == 0) {
      content = description();
    } else {
      std::string action = header(request, "SOAPACTION");
      // A value such as "urn:...:WANIPConnection:1#AddPortMapping" in quotes becomes
      // AddPortMapping. Without a '#', find gives npos, npos + 1 wraps to 0, and the whole value
      // is kept.
      action = action.substr(action.find('#') + 1);
      if (!action.empty() && action.back() == '"') action.pop_back();
      {
        std::lock_guard guard(lock_);
        actions_.push_back({action, body});
      }
      // Every POST is recorded before this choice. Any action not listed is refused with 401, the
      // UPnP code for an invalid action.
      int refusal = action == "GetExternalIPAddress" ? (refuse_external_address ? 501 : 0)
                    : action == "AddPortMapping"     ? refuse_mapping
                    : action == "DeletePortMapping"  ? 0
                                                     : 401;
      if (refusal) {
        status = "500 Internal Server Error";
        // A refusal is a SOAP fault carrying the UPnP error code, sent with HTTP status 500.
        content = envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                           std::to_string(refusal) + "</errorCode><errorDescription>refused</errorDescription>"
                           "</UPnPError></detail></s:Fault>");
      } else if (action == "GetExternalIPAddress") {
        content = envelope(response(action, "<NewExternalIPAddress>" + external_address + "</NewExternalIPAddress>"));
      } else {
        content = envelope(response(action, ""));
      }
    }
    // Content-Length lets the client stop reading at the end of the body; the connection closes
    // when its handle leaves scope.
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
                        "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
    ::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  static std::string envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" + inner + "</s:Body></s:Envelope>";
  }
  static std::string response(const std::string& action, const std::string& values) {
    return "<u:" + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + values + "</u:" +
           action + "Response>";
  }
  // The WANIPConnection service, with control URL /ctl, sits inside a WANConnectionDevice within a
  // WANDevice, so a client must walk the nested device lists to reach it.
  static std::string description() {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
           "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
           "</deviceType><friendlyName>test gateway</friendlyName><deviceList><device><deviceType>"
           "urn:schemas-upnp-org:device:WANDevice:1</deviceType><serviceList><service><serviceType>"
           "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType><serviceId>"
           "urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/cif</controlURL><eventSubURL>/evt</eventSubURL>"
           "<SCPDURL>/cif.xml</SCPDURL></service></serviceList><deviceList><device><deviceType>"
           "urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service><serviceType>"
           "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1"
           "</serviceId><controlURL>/ctl</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/ipc.xml</SCPDURL>"
           "</service></serviceList></device></deviceList></device></deviceList></device></root>";
  }

  SocketHandle ssdp_, http_;
  std::uint16_t http_port_ = 0;
  std::atomic<bool> stop_{false};
  // Counts answered M-SEARCH requests only.
  std::atomic<int> searches_{0};
  std::mutex lock_;
  // Guarded by lock_, since the serve thread appends while tests read.
  std::vector<Action> actions_;
  std::thread thread_;
};

}  // namespace kivo::testing
