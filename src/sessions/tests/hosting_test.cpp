// Hosting over real loopback connections: the hello phase and its limits, numbering, the
// relay of messages both ways, and how each side learns that the other went away.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <set>

#include "sessions/joining.h"
#include "sessions/session_slot.h"
#include "sessions/tests/session_fixture.h"

namespace kivo {
namespace {

using namespace testing;

// Big-endian length: 300 = 0x12C gives the bytes 0, 0, 0x01, 0x2C. Each char keeps only the low
// eight bits of its shift.
std::string frame_header(std::uint32_t length) {
  return {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
}

// True when the host closed the connection without writing anything.
bool closed_without_answer(const SocketHandle& socket) {
  // recv returns 0 only for an orderly close with nothing unread. A byte received gives 1, and an
  // error or the receive limit running out gives -1, so both of those count as false.
  char byte;
  return ::recv(socket.get(), &byte, 1, 0) == 0;
}

class Hosting : public SessionTest {};

// Fifty draws, each exactly 16 characters from KEY_ALPHABET. A set of 50 means no key repeated.
TEST_F(Hosting, KeyIsSixteenCharactersOfTheAlphabetAndNewEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    std::string key = make_session_key();
    ASSERT_EQ(key.size(), 16u);
    for (char c : key) ASSERT_NE(KEY_ALPHABET.find(c), std::string_view::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 50u);
}

TEST_F(Hosting, AnswersItsPortKeyAndWhyTheRouterIsClosed) {
  HostingInfo info = host();
  // With no router answering, the listener still takes the first port, 47017 as the JSON shows,
  // and both addresses stay empty.
  EXPECT_EQ(info.port, FIRST_PORT);
  EXPECT_EQ(info.router, "the router did not answer (UPnP may be switched off)");
  EXPECT_FALSE(info.public_address);
  EXPECT_FALSE(info.lan) << "this network has no route to the internet";
  // Keys appear in the fixed order port, key, lan, public, router, and the absent addresses are
  // written as null.
  EXPECT_EQ(hosting_info_json(info), R"j({"port":47017,"key":")j" + info.key +
                                         R"j(","lan":null,"public":null,"router":"the router did not answer (UPnP may be switched off)"})j");
  // The slot is read under its lock. Hosting without a router mapping leaves it Unmapped.
  std::lock_guard guard(SESSION.lock);
  EXPECT_EQ(SESSION.slot.mode, SessionMode::Unmapped);
}

TEST_F(Hosting, TakesTheNextPortWhenOneIsInUseAndFailsWhenAllAre) {
  std::vector<SocketHandle> taken;
  // The address stays all zeros, which binds the port on every interface, so the host cannot take
  // it on loopback either.
  auto take = [&](std::uint16_t port) {
    SocketHandle s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int on = 1;  // earlier connections on the port may linger in TIME_WAIT
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ASSERT_EQ(::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s.get(), 1), 0);
    taken.push_back(std::move(s));
  };
  take(FIRST_PORT);
  // With the first port held, hosting moves on to the next one.
  EXPECT_EQ(host().port, FIRST_PORT + 1);
  leave_session();
  // Waits until the host's threads have ended, so its listener on FIRST_PORT + 1 is closed before
  // the loop below binds that port.
  ASSERT_TRUE(eventually([] { return running_session_threads() == 0; }));

  // FIRST_PORT is still held from above. Together with this loop, every port from 47017 to 47024
  // is taken.
  for (unsigned port = FIRST_PORT + 1; port <= LAST_PORT; ++port) take(std::uint16_t(port));
  // host_session is called directly, so the Failure alternative can be inspected.
  auto hosted = host_session(host_app, quick_host());
  ASSERT_TRUE(std::holds_alternative<Failure>(hosted));
  EXPECT_EQ(std::get<Failure>(hosted).text,
            "could not listen on any port from 47017 to 47024: Address already in use (os error 98)");
  std::lock_guard guard(SESSION.lock);
  // A failed host leaves the slot Idle rather than half set up.
  EXPECT_EQ(SESSION.slot.mode, SessionMode::Idle);
}

TEST_F(Hosting, SilentGuestIsClosedAfterTheHelloWaitWithoutAnswer) {
  // Hosts with a 300 ms hello wait, and the guest never sends anything.
  HostingInfo info = host(300ms);
  SocketHandle guest = connect_loopback(info.port);
  set_receive_limit(guest.get(), 5000ms);
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(closed_without_answer(guest));
  auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows the host waited about the hello wait before closing. The upper bound
  // keeps the test well under the 5 s receive limit.
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 4000ms);
}

TEST_F(Hosting, HelloInPiecesIsStillAnswered) {
  HostingInfo info = host(400ms);
  SocketHandle guest = connect_loopback(info.port);
  std::string hello = "KIVOS 7 " + info.key;
  // With a 16-character key this is a 28-byte frame, sent as five pieces 150 ms apart: about 750
  // ms in all, against a 400 ms wait.
  std::string frame = frame_header(std::uint32_t(hello.size())) + hello;
  // Each piece comes well inside the wait, the whole hello takes longer than one wait.
  for (std::size_t at = 0; at < frame.size(); at += 6) {
    // The last piece is whatever remains, fewer than six bytes when the frame length is not a
    // multiple of six.
    std::size_t n = std::min<std::size_t>(6, frame.size() - at);
    ASSERT_EQ(send(guest.get(), frame.data() + at, n, 0), ssize_t(n));
    std::this_thread::sleep_for(150ms);
  }
  set_receive_limit(guest.get(), 5000ms);
  auto answer = read_frame(guest.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<std::string>(answer));
  EXPECT_EQ(std::get<std::string>(answer), "WELCOME 1");
}

TEST_F(Hosting, HelloFrameAboveTheLimitOrNotTextIsDroppedWithoutAnswer) {
  HostingInfo info = host();
  // The first frame announces one byte over the hello limit and sends no body, so it must be
  // dropped from the header alone. The second is a one-byte body that is never valid UTF-8.
  for (std::string frame : {frame_header(HELLO_LIMIT + 1), frame_header(1) + "\xff"}) {
    SocketHandle guest = connect_loopback(info.port);
    set_receive_limit(guest.get(), 5000ms);
    ASSERT_EQ(send(guest.get(), frame.data(), frame.size(), 0), ssize_t(frame.size()));
    EXPECT_TRUE(closed_without_answer(guest));
  }
  // After both drops, the first real guest still gets number 1.
  auto answer = say_hello(info.port, "KIVOS 7 " + info.key);
  EXPECT_EQ(std::get<std::string>(answer), "WELCOME 1") << "a dropped connection used a number";
}

TEST_F(Hosting, ThirtyThirdPendingHelloIsClosedAtOnceAndTheNextIsServedLater) {
  HostingInfo info = host();
  std::vector<SocketHandle> pending;
  // Fills every pending hello slot with a guest that stays silent.
  for (std::uint32_t i = 0; i < MAX_PENDING_HELLOS; ++i) {
    pending.push_back(connect_loopback(info.port));
    ASSERT_TRUE(pending.back().valid());
  }
  // Gives the host time to accept all of them, so the extra connection below meets a full set of
  // pending hellos.
  std::this_thread::sleep_for(500ms);  // every one of them accepted and waiting for its hello
  SocketHandle extra = connect_loopback(info.port);
  set_receive_limit(extra.get(), 3000ms);
  // The extra guest is closed without waiting for a hello wait to run out, well inside its 3 s
  // limit.
  EXPECT_TRUE(closed_without_answer(extra));

  // One of the 32 is welcomed: its hello slot is free for the next guest.
  std::string hello = "KIVOS 7 " + info.key;
  // write_frame yields nothing on success, hence ASSERT_FALSE.
  ASSERT_FALSE(write_frame(pending[0].get(), hello));
  set_receive_limit(pending[0].get(), 3000ms);
  EXPECT_EQ(std::get<std::string>(read_frame(pending[0].get(), HELLO_LIMIT)), "WELCOME 1");
  // A new connection is now accepted and welcomed as 2, because welcoming the first guest freed
  // its slot.
  EXPECT_EQ(std::get<std::string>(say_hello(info.port, hello)), "WELCOME 2");
}

TEST_F(Hosting, GuestsAreNumberedInWelcomeOrderAndHostingAgainStartsAtOne) {
  HostingInfo info = host();
  SocketHandle first, refused, second;
  std::string hello = "KIVOS 7 " + info.key;
  EXPECT_EQ(std::get<std::string>(say_hello(info.port, hello, &first)), "WELCOME 1");
  EXPECT_EQ(std::get<std::string>(say_hello(info.port, "KIVOS 7 wrong", &refused)),
            "REFUSED the key in that join code is wrong");
  // The refused guest's next read sees an orderly close, and it took no number, so the next
  // welcome is 2.
  EXPECT_TRUE(closed_without_answer(refused)) << "a refused guest's connection is shut down";
  EXPECT_EQ(std::get<std::string>(say_hello(info.port, hello, &second)), "WELCOME 2");
  ASSERT_TRUE(eventually([&] { return events_named(host_app, "kivos:joined").size() == 2; }));
  // Each joined event carries the guest's number as "peer", in welcome order.
  EXPECT_EQ(events_named(host_app, "kivos:joined")[0], nlohmann::json({{"peer", 1}}));
  EXPECT_EQ(events_named(host_app, "kivos:joined")[1], nlohmann::json({{"peer", 2}}));

  // Hosting again gives a new key and restarts numbering at 1.
  HostingInfo again = host();
  EXPECT_NE(again.key, info.key);
  EXPECT_EQ(std::get<std::string>(say_hello(again.port, "KIVOS 7 " + again.key)), "WELCOME 1");
}

TEST_F(Hosting, GuestsWelcomedAtTheSameTimeGetDifferentNumbers) {
  HostingInfo info = host();
  constexpr int kGuests = 12;
  // The guest connections are kept in this vector, so every connection stays open until the test
  // ends.
  std::vector<SocketHandle> guests(kGuests);
  std::vector<std::string> answers(kGuests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kGuests; ++i)
    threads.emplace_back([&, i] {
      auto answer = say_hello(info.port, "KIVOS 7 " + info.key, &guests[i]);
      // A guest that got no text answer keeps an empty string, which would make the set below
      // differ.
      if (auto* text = std::get_if<std::string>(&answer)) answers[i] = *text;
    });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(answers.begin(), answers.end());
  std::set<std::string> expected;
  for (int i = 1; i <= kGuests; ++i) expected.insert("WELCOME " + std::to_string(i));
  // Exactly WELCOME 1 to WELCOME 12: two guests sharing a number, or a skipped number, both change
  // the set.
  EXPECT_EQ(distinct, expected);
}

TEST_F(Hosting, GuestFramesBecomeMessagesInOrderThenLeftWhenItGoes) {
  HostingInfo info = host();
  SocketHandle guest;
  ASSERT_EQ(std::get<std::string>(say_hello(info.port, "KIVOS 7 " + info.key, &guest)), "WELCOME 1");
  // The empty body is sent as a frame too, and must arrive as an empty message rather than be
  // skipped.
  for (std::string body : {"{\"kind\":\"hello\"}", "", "third"}) ASSERT_FALSE(write_frame(guest.get(), body));
  ASSERT_TRUE(eventually([&] { return events_named(host_app, "kivos:message").size() == 3; }));
  // Closing the guest's end is what must produce the left event.
  guest.reset();
  ASSERT_TRUE(eventually([&] { return events_named(host_app, "kivos:left").size() == 1; }));

  auto messages = events_named(host_app, "kivos:message");
  EXPECT_EQ(messages[0], nlohmann::json({{"from", 1}, {"body", "{\"kind\":\"hello\"}"}}));
  EXPECT_EQ(messages[1], nlohmann::json({{"from", 1}, {"body", ""}}));
  EXPECT_EQ(messages[2], nlohmann::json({{"from", 1}, {"body", "third"}}));
  // The event payload is serialized with "from" before "body".
  EXPECT_EQ(event_texts(host_app, "kivos:message")[2], R"({"from":1,"body":"third"})");
  EXPECT_EQ(event_names(host_app),
            (std::vector<std::string>{"kivos:joined", "kivos:message", "kivos:message", "kivos:message", "kivos:left"}));
  EXPECT_EQ(events_named(host_app, "kivos:left")[0], nlohmann::json({{"peer", 1}}));
  std::lock_guard guard(SESSION.lock);
  // Once a guest has left, its entry is gone from the host's peer table.
  EXPECT_EQ(SESSION.slot.peers->size(), 0u);
}

TEST_F(Hosting, MessageFrameOneByteAboveTheLimitEndsTheConnection) {
  HostingInfo info = host();
  SocketHandle guest;
  ASSERT_EQ(std::get<std::string>(say_hello(info.port, "KIVOS 7 " + info.key, &guest)), "WELCOME 1");
  // Only the header is sent. The host must end the connection on the announced length alone,
  // without waiting for a body.
  std::string header = frame_header(MESSAGE_LIMIT + 1);
  ASSERT_EQ(send(guest.get(), header.data(), 4, 0), 4);
  EXPECT_TRUE(eventually([&] { return events_named(host_app, "kivos:left").size() == 1; }));
  EXPECT_TRUE(events_named(host_app, "kivos:message").empty());
  EXPECT_TRUE(closed_without_answer(guest));
}

// When the host itself leaves, each guest's connection is closed, but no left event is sent for
// any guest.
TEST_F(Hosting, LeavingSendsNoLeftAndEndsEveryConnection) {
  HostingInfo info = host();
  SocketHandle a, b;
  say_hello(info.port, "KIVOS 7 " + info.key, &a);
  say_hello(info.port, "KIVOS 7 " + info.key, &b);
  ASSERT_TRUE(eventually([&] { return events_named(host_app, "kivos:joined").size() == 2; }));
  leave_session();
  set_receive_limit(a.get(), 3000ms);
  set_receive_limit(b.get(), 3000ms);
  EXPECT_TRUE(closed_without_answer(a));
  EXPECT_TRUE(closed_without_answer(b));
  // Waits for every thread to end before checking events, so no late left event can still arrive.
  ASSERT_TRUE(eventually([] { return running_session_threads() == 0; }));
  EXPECT_TRUE(events_named(host_app, "kivos:left").empty());
  // The listening socket is gone with the accept thread.
  EXPECT_FALSE(connect_loopback(info.port).valid());
}

}  // namespace
}  // namespace kivo
