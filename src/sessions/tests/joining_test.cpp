// Joining over real loopback connections: address checks, every answer a host may give, and
// the relay between a joined guest and a real host in this process.
#include <gtest/gtest.h>

#include "sessions/joining.h"
#include "sessions/relay.h"
#include "sessions/session_slot.h"
#include "sessions/tests/session_fixture.h"

namespace kivo {
namespace {

using namespace testing;

// A host stand-in that reads one hello and answers with a frame of its own choosing.
class ScriptedHost {
 public:
  // listen_loopback fills port_ with the port it bound. The thread accepts one connection, reads
  // one hello under a 5 s limit and records it if it is text. It then writes the answer, or stays
  // silent when the answer is nullopt.
  explicit ScriptedHost(std::optional<std::string> answer) {
    listener_ = listen_loopback(port_);
    thread_ = std::thread([this, answer = std::move(answer)] {
      connection_ = SocketHandle(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      set_receive_limit(connection_.get(), 5000ms);
      auto hello = read_frame(connection_.get(), HELLO_LIMIT);
      if (auto* text = std::get_if<std::string>(&hello)) hello_ = *text;
      if (answer) write_frame(connection_.get(), *answer);
    });
  }
  // Joins the thread before any member it writes is destroyed.
  ~ScriptedHost() {
    if (thread_.joinable()) thread_.join();
  }
  // The address in the host:port form that join_session parses.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits for the hello to be read and answered.
  std::string hello() {
    // Joining the thread makes its writes to hello_ and connection_ visible here. The hello is
    // empty if none was read.
    if (thread_.joinable()) thread_.join();
    return hello_;
  }
  SocketHandle& connection() { return connection_; }

 private:
  std::uint16_t port_ = 0;
  SocketHandle listener_, connection_;
  std::string hello_;
  std::thread thread_;
};

class Joining : public SessionTest {};

TEST_F(Joining, AddressesThatAreNotSocketAddressesAreRefused) {
  // Refused forms include: no port, a host name, IPv6 without brackets, an empty port, a port over
  // 65535, a signed port, three octets, brackets with no port, and an empty text.
  for (std::string address : {"127.0.0.1", "localhost:47017", "::1:47017", "127.0.0.1:", "127.0.0.1:65536",
                              "127.0.0.1:+80", "1.2.3:47017", "[::1]", "[::1]47017", ""}) {
    auto joined = join_session(guest_app, address, "key");
    ASSERT_TRUE(std::holds_alternative<Failure>(joined)) << address;
    // Each refusal quotes the address exactly as given.
    EXPECT_EQ(std::get<Failure>(joined).text,
              "\"" + address + "\" is not an address - it should look like 192.0.2.10:47017");
  }
  EXPECT_TRUE(parse_socket_address("[::1]:47017"));
  EXPECT_TRUE(parse_socket_address("10.0.0.7:1"));
}

// Join ends the hosted session before it looks at the address, so even a bad address leaves the
// slot Idle.
TEST_F(Joining, AnAddressErrorStillEndsTheEarlierSession) {
  host();
  join_session(guest_app, "nowhere", "key");
  std::lock_guard guard(SESSION.lock);
  EXPECT_EQ(SESSION.slot.mode, SessionMode::Idle);
}

TEST_F(Joining, NobodyListeningIsAnsweredWithTheConnectError) {
  std::uint16_t port = 0;
  { listen_loopback(port); }  // a port that was free a moment ago and is closed now
  std::string address = "127.0.0.1:" + std::to_string(port);
  auto joined = join_session(guest_app, address, "key");
  ASSERT_TRUE(std::holds_alternative<Failure>(joined));
  EXPECT_EQ(std::get<Failure>(joined).text,
            "nobody answered at " + address +
                " (Connection refused (os error 111)). Is the host still hosting, and is the way in open?");
}

// The backlog of 0 and four unaccepted non-blocking connects fill the queue, so the next connect
// hangs until join's connect wait runs out.
TEST_F(Joining, ConnectWaitRunningOutSaysConnectionTimedOut) {
  // A listener with a full backlog that never accepts leaves later connects hanging.
  std::uint16_t port = 0;
  SocketHandle listener = testing::listen_loopback(port, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  std::vector<SocketHandle> fillers;
  for (int i = 0; i < 4; ++i) {
    SocketHandle s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(std::move(s));
  }
  // Lets the filler connects settle into the queue before joining.
  std::this_thread::sleep_for(100ms);
  std::string address = "127.0.0.1:" + std::to_string(port);
  auto joined = join_session(guest_app, address, "key", JoinOptions{300ms, 300ms});
  ASSERT_TRUE(std::holds_alternative<Failure>(joined));
  // The timeout is worded in lower case, unlike the refused case, whose text carries the OS
  // message and code.
  EXPECT_EQ(std::get<Failure>(joined).text,
            "nobody answered at " + address + " (connection timed out). Is the host still hosting, and is the way in open?");
}

TEST_F(Joining, SaysHelloWithTheKeyUnchanged) {
  // The scripted host refuses, so the join ends straight after sending its hello.
  ScriptedHost host("REFUSED no");
  join_session(guest_app, host.address(), "the key as given", JoinOptions{3000ms, 3000ms});
  // The key is sent exactly as given, spaces included, after "KIVOS 7 ".
  EXPECT_EQ(host.hello(), "KIVOS 7 the key as given");
}

// Each row gets a fresh scripted host. An empty refusal reason becomes an empty failure text. An
// answer over the hello limit is treated like silence.
TEST_F(Joining, EveryKindOfAnswer) {
  struct Case {
    std::optional<std::string> answer;  // nothing: the host never answers
    std::variant<PeerId, std::string> outcome;
  };
  const std::vector<Case> cases = {
      {"WELCOME 3", PeerId{3}},
      {"WELCOME +3", PeerId{3}},
      {"WELCOME 3 ", std::string("the host answered in a way this Kivo does not understand")},
      {"WELCOME  3", std::string("the host answered in a way this Kivo does not understand")},
      {"WELCOME 4294967296", std::string("the host answered in a way this Kivo does not understand")},
      {"WELCOME", std::string("that is not a Kivo hosting a session")},
      {"welcome 3", std::string("that is not a Kivo hosting a session")},
      {"HTTP/1.1 400", std::string("that is not a Kivo hosting a session")},
      {"REFUSED ", std::string("")},
      {"REFUSED the host has stopped hosting", std::string("the host has stopped hosting")},
      {std::string(HELLO_LIMIT + 1, 'W'), std::string("the host did not answer")},
      {std::nullopt, std::string("the host did not answer")},
  };
  for (const auto& c : cases) {
    ScriptedHost host(c.answer);
    auto joined = join_session(guest_app, host.address(), "key", JoinOptions{3000ms, 300ms});
    // Trimmed to 40 characters, so the oversized answer does not flood failure messages.
    std::string label = c.answer ? c.answer->substr(0, 40) : "(silence)";
    if (auto* id = std::get_if<PeerId>(&c.outcome)) {
      ASSERT_TRUE(std::holds_alternative<PeerId>(joined)) << label;
      EXPECT_EQ(std::get<PeerId>(joined), *id);
      // Leaves after each welcome, so the next row starts from no session.
      leave_session();
    } else {
      ASSERT_TRUE(std::holds_alternative<Failure>(joined)) << label;
      EXPECT_EQ(std::get<Failure>(joined).text, std::get<std::string>(c.outcome)) << label;
      std::lock_guard guard(SESSION.lock);
      EXPECT_EQ(SESSION.slot.mode, SessionMode::Idle) << label;
    }
    // No row, welcome or failure, may send a closed event.
    EXPECT_TRUE(events_named(guest_app, "kivos:closed").empty()) << label;
  }
}

// A joined guest and a host stand-in that welcomed it and then talks frames.
class JoinedGuest : public SessionTest {
 protected:
  // The scripted host welcomes the guest as 4. hello() waits for its thread, so connection() is
  // set before any test uses it.
  void SetUp() override {
    host_ = std::make_unique<ScriptedHost>("WELCOME 4");
    auto joined = join_session(guest_app, host_->address(), "key");
    ASSERT_TRUE(std::holds_alternative<PeerId>(joined));
    EXPECT_EQ(std::get<PeerId>(joined), 4u);
    host_->hello();
    set_receive_limit(host_->connection().get(), 3000ms);
  }
  // Builds and runs a kivos_send call for the guest app. The body is the JSON arguments.
  platform::InvokeReply send(nlohmann::json args) {
    CallRecorder recorder;
    auto call = recorder.make("kivos_send", json_body(std::move(args)), &guest_app);
    return kivos_send(call);
  }
  std::unique_ptr<ScriptedHost> host_;
};

TEST_F(JoinedGuest, HostFramesArriveFromZeroAndSendsReachOnlyTheHost) {
  int fd = host_->connection().get();
  // Host frames reach the guest as messages from 0, the empty body included.
  for (std::string body : {"first", "", "third"}) ASSERT_FALSE(write_frame(fd, body));
  ASSERT_TRUE(eventually([&] { return events_named(guest_app, "kivos:message").size() == 3; }));
  auto messages = events_named(guest_app, "kivos:message");
  EXPECT_EQ(messages[0], nlohmann::json({{"from", 0}, {"body", "first"}}));
  EXPECT_EQ(messages[1], nlohmann::json({{"from", 0}, {"body", ""}}));
  EXPECT_EQ(messages[2], nlohmann::json({{"from", 0}, {"body", "third"}}));

  // Each send answers "null", even the one addressed to the guest's own number.
  EXPECT_EQ(send({{"to", 0}, {"body", "to zero"}}).text, "null");
  EXPECT_EQ(send({{"to", nullptr}, {"body", "to null"}}).text, "null");
  EXPECT_EQ(send({{"to", 4}, {"body", "to myself"}}).text, "null");
  EXPECT_EQ(send({{"body", "no to"}}).text, "null");
  // Only three frames arrive, in order: "to myself" is not among them, while a to of 0, null or
  // nothing reaches the host.
  for (std::string expected : {"to zero", "to null", "no to"}) {
    auto frame = read_frame(fd, MESSAGE_LIMIT);
    ASSERT_TRUE(std::holds_alternative<std::string>(frame));
    EXPECT_EQ(std::get<std::string>(frame), expected);
  }
}

TEST_F(JoinedGuest, HostGoingAwayClosesOnceAndTheSlotStaysUntilLeft) {
  // Closing the host's end of the connection.
  host_->connection().reset();
  ASSERT_TRUE(eventually([&] { return events_named(guest_app, "kivos:closed").size() == 1; }));
  EXPECT_EQ(events_named(guest_app, "kivos:closed")[0], nlohmann::json({{"reason", "the host went away"}}));
  // Sending still answers "null" after the host went away, and the slot stays Unmapped until the
  // guest leaves.
  EXPECT_EQ(send({{"body", "still sent"}}).text, "null");
  {
    std::lock_guard guard(SESSION.lock);
    EXPECT_EQ(SESSION.slot.mode, SessionMode::Unmapped);
  }
  leave_session();
  ASSERT_TRUE(eventually([] { return running_session_threads() == 0; }));
  // Leaving after the host went away sends no second closed event.
  EXPECT_EQ(events_named(guest_app, "kivos:closed").size(), 1u);
  // With the slot ended, sending becomes an error.
  EXPECT_EQ(send({{"body", "after leaving"}}).kind, platform::InvokeReply::Kind::error);
}

TEST_F(JoinedGuest, LeavingEndsTheConnectionWithoutClosedEvent) {
  CallRecorder recorder;
  auto call = recorder.make("kivos_leave", json_body(nullptr), &guest_app);
  EXPECT_EQ(kivos_leave(call).text, "null");
  auto frame = read_frame(host_->connection().get(), MESSAGE_LIMIT);
  // The host's read fails because the guest closed the connection.
  EXPECT_TRUE(std::holds_alternative<Failure>(frame));
  ASSERT_TRUE(eventually([] { return running_session_threads() == 0; }));
  EXPECT_TRUE(events_named(guest_app, "kivos:closed").empty());
}

TEST_F(JoinedGuest, FrameTheGuestCannotReadEndsTheSessionAsTheHostGoingAway) {
  // 0xC3 opens a two-byte UTF-8 sequence, so this one-byte frame is not valid text. The guest ends
  // the session as if the host went away, without emitting a message.
  ASSERT_FALSE(write_frame(host_->connection().get(), "\xc3"));
  ASSERT_TRUE(eventually([&] { return events_named(guest_app, "kivos:closed").size() == 1; }));
  EXPECT_TRUE(events_named(guest_app, "kivos:message").empty());
}

}  // namespace
}  // namespace kivo
