// A fixture for tests that host or join: an application that records events, waits with
// bounds, and a check that every session thread ends once the session is left.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/fake_app.h"
#include "sessions/framing.h"
#include "sessions/hosting.h"
#include "sessions/session_commands.h"
#include "sessions/session_threads.h"
#include "sessions/tests/loopback.h"

namespace kivo::testing {

using namespace std::chrono_literals;

// Polls `done` every 5 ms until it holds or `limit` runs out.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Events recorded so far with that name, in order.
inline std::vector<nlohmann::json> events_named(FakeApp& app, const std::string& name) {
  std::lock_guard guard(app.lock);
  std::vector<nlohmann::json> found;
  for (const auto& [event, payload] : app.events)
    if (event == name) found.push_back(payload);
  return found;
}

// The payloads of the events with that name as the page receives them, members in their order.
inline std::vector<std::string> event_texts(FakeApp& app, const std::string& name) {
  std::lock_guard guard(app.lock);
  std::vector<std::string> found;
  for (const auto& [event, payload] : app.events)
    if (event == name) found.push_back(payload.dump());
  return found;
}

inline std::vector<std::string> event_names(FakeApp& app) {
  std::lock_guard guard(app.lock);
  std::vector<std::string> names;
  for (const auto& [event, payload] : app.events) names.push_back(event);
  return names;
}

// Quick waits for tests: a gateway search that gives up at once when nothing answers.
inline HostOptions quick_host(std::chrono::milliseconds hello_wait = 10000ms) {
  return HostOptions{hello_wait, 50ms};
}

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    leave_session();
    // Detached threads still use the applications; they must all be gone before those are.
    EXPECT_TRUE(eventually([] { return running_session_threads() == 0; }, 5000ms))
        << running_session_threads() << " session threads still running";
  }

  HostingInfo host(std::chrono::milliseconds hello_wait = 10000ms) {
    auto hosted = host_session(host_app, quick_host(hello_wait));
    EXPECT_TRUE(std::holds_alternative<HostingInfo>(hosted));
    if (!std::holds_alternative<HostingInfo>(hosted)) return {};
    return std::get<HostingInfo>(hosted);
  }

  // A raw guest connection that says `hello` and answers what the host wrote back.
  static Result<std::string> say_hello(std::uint16_t port, const std::string& hello, SocketHandle* keep = nullptr) {
    SocketHandle socket = connect_loopback(port);
    if (!socket.valid()) return Failure{"no connection"};
    set_receive_limit(socket.get(), 5000ms);
    write_frame(socket.get(), hello);
    auto answer = read_frame(socket.get(), HELLO_LIMIT);
    if (keep) *keep = std::move(socket);
    return answer;
  }

  FakeApp host_app;
  FakeApp guest_app;
};

}  // namespace kivo::testing
