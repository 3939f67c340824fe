// Real TCP connections on loopback for the session tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "sessions/socket_handle.h"

namespace kivo::testing {

// A listening socket on 127.0.0.1 and a port the system chose.
inline SocketHandle listen_loopback(std::uint16_t& port, int backlog = 64) {
  SocketHandle listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener.get(), backlog), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// A client connection to 127.0.0.1:port (blocking); invalid when the connect failed.
inline SocketHandle connect_loopback(std::uint16_t port) {
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return socket;
}

// Two ends of one TCP connection.
struct ConnectedPair {
  SocketHandle a, b;
  ConnectedPair() {
    std::uint16_t port = 0;
    SocketHandle listener = listen_loopback(port);
    a = connect_loopback(port);
    b = SocketHandle(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
};

}  // namespace kivo::testing
