// The page's session commands through their handlers: argument errors, no session, and
// sending to one guest or to all of them on a host.
#include <gtest/gtest.h>

#include "sessions/session_slot.h"
#include "sessions/tests/session_fixture.h"

namespace kivo {
namespace {

using namespace testing;

// Runs the session command handlers directly as the host application would, under the command
// names that the error texts below quote.
class SessionCommands : public SessionTest {
 protected:
  platform::InvokeReply run(platform::InvokeReply (*command)(platform::CommandCall&), const char* name,
                            platform::CommandBody body) {
    return answer_directly(command, &host_app, name, std::move(body));
  }
  // Sends always go through kivos_send with a JSON body. Tests build `to` and `body` freely, so
  // that malformed arguments reach the handler.
  platform::InvokeReply send(nlohmann::json args) { return run(kivos_send, "kivos_send", json_body(std::move(args))); }
};

TEST_F(SessionCommands, SendWithoutASessionIsRefused) {
  // With no session the arguments are fine, yet the send is refused.
  auto reply = send({{"to", nullptr}, {"body", "x"}});
  EXPECT_EQ(reply.kind, platform::InvokeReply::Kind::error);
  EXPECT_EQ(reply.text, "not in a session");
}

TEST_F(SessionCommands, SendArgumentErrors) {
  host();
  // Each is refused as a target: a negative number, a fraction, 4294967296 (one past the largest
  // 32-bit unsigned value) and a number written as a string.
  for (nlohmann::json to : {nlohmann::json(-1), nlohmann::json(1.5), nlohmann::json(4294967296ll), nlohmann::json("1")}) {
    auto reply = send({{"to", to}, {"body", "x"}});
    EXPECT_EQ(reply.kind, platform::InvokeReply::Kind::error) << to;
    // Only the prefix naming the argument and the command is pinned; the reason after it is left
    // free.
    EXPECT_EQ(reply.text.rfind("invalid args `to` for command `kivos_send`: ", 0), 0u) << reply.text;
  }
  auto missing = send({{"to", 1}});
  // `to` may be left out but `body` may not; the missing key is named in the text.
  EXPECT_EQ(missing.text, "invalid args `body` for command `kivos_send`: command kivos_send missing required key body");
  // A raw byte body instead of JSON is refused as well.
  auto raw = run(kivos_send, "kivos_send", raw_body({1, 2}));
  EXPECT_EQ(raw.kind, platform::InvokeReply::Kind::error);
}

TEST_F(SessionCommands, LeaveWithoutASessionAnswersNullTwice) {
  // Leaving with no session succeeds each time; the second call meets the Idle slot the first one
  // left.
  EXPECT_EQ(run(kivos_leave, "kivos_leave", json_body(nullptr)).text, "null");
  EXPECT_EQ(run(kivos_leave, "kivos_leave", json_body(nullptr)).text, "null");
}

TEST_F(SessionCommands, HostAnswersHostingInfoInItsKeyOrder) {
  auto reply = run(kivos_host, "kivos_host", json_body(nullptr));
  ASSERT_EQ(reply.kind, platform::InvokeReply::Kind::json) << reply.text;
  // The key order is checked on the raw text, since a parsed object would not keep it.
  EXPECT_EQ(reply.text.rfind(R"({"port":47017,"key":")", 0), 0u) << reply.text;
  auto info = nlohmann::json::parse(reply.text);
  // Hosting still succeeds when no router answers: the failure is reported in the reply and the
  // public address is null.
  EXPECT_EQ(info["router"], "the router did not answer (UPnP may be switched off)");
  EXPECT_TRUE(info["public"].is_null());
  auto order = std::vector<std::string>{"\"port\"", "\"key\"", "\"lan\"", "\"public\"", "\"router\""};
  std::size_t at = 0;
  for (const auto& key : order) {
    // Each key is searched from where the previous one was found, so the five must appear in
    // exactly this order.
    auto found = reply.text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  EXPECT_EQ(run(kivos_leave, "kivos_leave", json_body(nullptr)).text, "null");
  // Send is refused after leave, which shows that leave emptied the slot.
  EXPECT_EQ(send({{"body", "x"}}).text, "not in a session");
}

TEST_F(SessionCommands, JoinReadsItsArgumentsFirst) {
  auto reply = run(kivos_join, "kivos_join", json_body({{"key", "k"}}));
  EXPECT_EQ(reply.text, "invalid args `address` for command `kivos_join`: command kivos_join missing required key address");
  auto bad = run(kivos_join, "kivos_join", json_body({{"address", "somewhere"}, {"key", "k"}}));
  // The address is checked after the arguments are read, and a name that is not numeric is refused
  // with an example of the expected form.
  EXPECT_EQ(bad.text, "\"somewhere\" is not an address - it should look like 192.0.2.10:47017");
}

TEST_F(SessionCommands, SendReachesOneGuestOrEveryGuestInOrder) {
  HostingInfo info = host();
  SocketHandle one, two;
  // Guests are numbered in the order they were welcomed, starting at 1.
  ASSERT_EQ(std::get<std::string>(say_hello(info.port, "KIVOS 7 " + info.key, &one)), "WELCOME 1");
  ASSERT_EQ(std::get<std::string>(say_hello(info.port, "KIVOS 7 " + info.key, &two)), "WELCOME 2");
  // Sends wait until the host has reported both joins, so both guests are in its peer table.
  ASSERT_TRUE(eventually([&] { return events_named(host_app, "kivos:joined").size() == 2; }));

  EXPECT_EQ(send({{"to", 2}, {"body", "for two"}}).text, "null");
  // A number with no guest is not an error: the send reaches nobody and still answers null.
  EXPECT_EQ(send({{"to", 9}, {"body", "for nobody"}}).text, "null");
  EXPECT_EQ(send({{"to", nullptr}, {"body", "for all"}}).text, "null");
  // Leaving `to` out sends to every guest, as null does, and an empty body is a valid message.
  EXPECT_EQ(send({{"body", ""}}).text, "null");

  auto next = [](const SocketHandle& s) {
    // A 3-second limit makes a missing frame fail the test instead of hanging it.
    set_receive_limit(s.get(), 3000ms);
    auto frame = read_frame(s.get(), MESSAGE_LIMIT);
    return std::holds_alternative<std::string>(frame) ? std::get<std::string>(frame) : "<" + std::get<Failure>(frame).text + ">";
  };
  // Guest one gets only the two broadcasts; guest two gets its own message first, then the same
  // broadcasts in send order.
  EXPECT_EQ(next(one), "for all");
  EXPECT_EQ(next(one), "");
  EXPECT_EQ(next(two), "for two");
  EXPECT_EQ(next(two), "for all");
  EXPECT_EQ(next(two), "");
  // Nothing more was queued for either guest.
  set_receive_limit(one.get(), 200ms);
  // The 200 ms limit ends the read with a timeout failure rather than a three-second wait.
  EXPECT_TRUE(std::holds_alternative<Failure>(read_frame(one.get(), MESSAGE_LIMIT)));
}

TEST_F(SessionCommands, SendToAGuestThatLeftIsAnsweredNull) {
  HostingInfo info = host();
  {
    SocketHandle gone;
    // The handle is closed at the brace, which ends the connection, so the host reports the guest
    // as gone.
    say_hello(info.port, "KIVOS 7 " + info.key, &gone);
  }
  ASSERT_TRUE(eventually([&] { return events_named(host_app, "kivos:left").size() == 1; }));
  // A send to a guest that has left answers null, like a send to an unknown number.
  EXPECT_EQ(send({{"to", 1}, {"body", "late"}}).text, "null");
  EXPECT_EQ(send({{"body", "late"}}).text, "null");
}

}  // namespace
}  // namespace kivo
