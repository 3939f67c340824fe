// A real host in a child process and a real guest here: the whole road of a session across
// two processes, from the welcome to the host going away.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "sessions/joining.h"
#include "sessions/tests/session_fixture.h"

namespace kivo {
namespace {

using namespace testing;

// The host's page: answers every message with "echo:" and the body, and leaves on "leave".
class EchoingHost : public FakeApp {
 public:
  // A "leave" body ends the session and exits with status 0, which the parent checks. _Exit skips
  // destructors and exit handlers. Any other body is echoed to its sender through kivos_send
  // before being recorded.
  void emit_all(std::string event, nlohmann::ordered_json payload) override {
    if (event == "kivos:message") {
      std::string body = payload["body"];
      if (body == "leave") {
        leave_session();
        std::_Exit(0);
      }
      CallRecorder recorder;
      auto call = recorder.make("kivos_send", json_body({{"to", payload["from"]}, {"body", "echo:" + body}}), this);
      kivos_send(call);
    }
    FakeApp::emit_all(std::move(event), std::move(payload));
  }
};

class TwoProcesses : public SessionTest {
 protected:
  void SetUp() override {
    // fork copies only the calling thread, so leftover session threads would be missing in the
    // child.
    ASSERT_EQ(running_session_threads(), 0u) << "the host is forked from a process without session threads";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // The child hosts and writes "port key\n", or "0 -" on failure. It then sleeps at most 30 s
    // (600 × 50 ms) and exits with 2, so a missed "leave" shows as a bad status.
    host_pid_ = fork();
    ASSERT_GE(host_pid_, 0);
    if (host_pid_ == 0) {
      close(pipe_fds[0]);
      static EchoingHost app;
      auto hosted = host_session(app, quick_host());
      std::string line = std::holds_alternative<HostingInfo>(hosted)
                             ? std::to_string(std::get<HostingInfo>(hosted).port) + " " + std::get<HostingInfo>(hosted).key
                             : "0 -";
      line += "\n";
      [[maybe_unused]] auto written = write(pipe_fds[1], line.data(), line.size());
      close(pipe_fds[1]);
      // The session lives on its own threads; the page's "leave" ends this process.
      for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(50ms);
      std::_Exit(2);
    }
    // The parent's copy of the write end must be closed, or read would never see the end of the
    // pipe.
    close(pipe_fds[1]);
    char buffer[128] = {};
    ssize_t n = 0, got;
    while ((got = read(pipe_fds[0], buffer + n, sizeof buffer - 1 - n)) > 0) n += got;
    close(pipe_fds[0]);
    std::string line(buffer, std::size_t(n));
    port_ = line.substr(0, line.find(' '));
    key_ = line.substr(line.find(' ') + 1);
    // pop_back drops the trailing newline the child wrote.
    key_.pop_back();
    ASSERT_NE(port_, "0");
  }
  // The test sets host_pid_ to -1 once it has reaped the child itself, so a child it already
  // waited for is not killed again.
  void TearDown() override {
    if (host_pid_ > 0) {
      kill(host_pid_, SIGKILL);
      waitpid(host_pid_, nullptr, 0);
    }
    SessionTest::TearDown();
  }
  // Peer 0 is the host; "null" is the text of an accepted send.
  void send(std::string body) {
    CallRecorder recorder;
    auto call = recorder.make("kivos_send", json_body({{"to", 0}, {"body", std::move(body)}}), &guest_app);
    ASSERT_EQ(kivos_send(call).text, "null");
  }

  pid_t host_pid_ = -1;
  std::string port_, key_;
};

TEST_F(TwoProcesses, JoinRelayBothWaysThenTheHostGoesAway) {
  auto wrong = join_session(guest_app, "127.0.0.1:" + port_, "not the key");
  ASSERT_TRUE(std::holds_alternative<Failure>(wrong));
  EXPECT_EQ(std::get<Failure>(wrong).text, "the key in that join code is wrong");

  auto joined = join_session(guest_app, "127.0.0.1:" + port_, key_);
  ASSERT_TRUE(std::holds_alternative<PeerId>(joined)) << std::get<Failure>(joined).text;
  // The wrong key came first, so getting 1 shows a refused join takes no peer number.
  EXPECT_EQ(std::get<PeerId>(joined), 1u) << "the refused attempt used no number";

  send("one");
  send(std::string(3 << 20, 'x'));  // a large body arrives whole
  ASSERT_TRUE(eventually([&] { return events_named(guest_app, "kivos:message").size() == 2; }, 5000ms));
  auto messages = events_named(guest_app, "kivos:message");
  EXPECT_EQ(messages[0], nlohmann::json({{"from", 0}, {"body", "echo:one"}}));
  // The body is 3 << 20 = 3,145,728 bytes, and "echo:" adds 5, giving 3,145,733.
  EXPECT_EQ(messages[1]["body"].get<std::string>().size(), std::size_t(5 + (3 << 20)));

  send("leave");
  ASSERT_TRUE(eventually([&] { return events_named(guest_app, "kivos:closed").size() == 1; }, 5000ms));
  EXPECT_EQ(events_named(guest_app, "kivos:closed")[0], nlohmann::json({{"reason", "the host went away"}}));
  int status = 0;
  ASSERT_EQ(waitpid(host_pid_, &status, 0), host_pid_);
  host_pid_ = -1;
  // Status 0 can come only from the "leave" branch, not from the timeout exit (2) or a kill.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kivo
