// Frames over real loopback connections: exact lengths, limits, text checks, and reading
// exactly a frame's bytes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "sessions/framing.h"
#include "sessions/tests/loopback.h"

namespace kivo {
namespace {

using testing::ConnectedPair;

std::string bytes_of(std::uint32_t length) {
  return {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
}

TEST(Framing, EmptyTextIsFourZeroBytesAndReadsBack) {
  ConnectedPair pair;
  ASSERT_FALSE(write_frame(pair.a.get(), ""));
  char raw[4];
  ASSERT_EQ(recv(pair.b.get(), raw, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(raw, 4), std::string(4, '\0'));

  ASSERT_FALSE(write_frame(pair.a.get(), ""));
  auto read = read_frame(pair.b.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "");
}

TEST(Framing, LengthIsBigEndianAndTextFollows) {
  ConnectedPair pair;
  std::string text(300, 'x');
  text += "é";
  ASSERT_FALSE(write_frame(pair.a.get(), text));
  std::string raw(4 + text.size(), '\0');
  ASSERT_EQ(recv(pair.b.get(), raw.data(), raw.size(), MSG_WAITALL), ssize_t(raw.size()));
  EXPECT_EQ(raw.substr(0, 4), bytes_of(302));
  EXPECT_EQ(raw.substr(4), text);
}

TEST(Framing, ReadsExactlyOneFrameAndLeavesTheNext) {
  ConnectedPair pair;
  ASSERT_FALSE(write_frame(pair.a.get(), "KIVOS 7 key"));
  ASSERT_FALSE(write_frame(pair.a.get(), "next"));
  EXPECT_EQ(std::get<std::string>(read_frame(pair.b.get(), HELLO_LIMIT)), "KIVOS 7 key");
  EXPECT_EQ(std::get<std::string>(read_frame(pair.b.get(), HELLO_LIMIT)), "next");
}

TEST(Framing, TextAboveTheLimitIsRefusedWithoutReadingIt) {
  ConnectedPair pair;
  std::string frame = bytes_of(HELLO_LIMIT + 1) + std::string(HELLO_LIMIT + 1, 'a');
  ASSERT_EQ(send(pair.a.get(), frame.data(), frame.size(), 0), ssize_t(frame.size()));
  auto read = read_frame(pair.b.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<Failure>(read));
  EXPECT_EQ(std::get<Failure>(read).text, "a message too large to be real");
  // The text is still waiting in the socket: nothing of it was consumed.
  char probe;
  EXPECT_EQ(recv(pair.b.get(), &probe, 1, MSG_DONTWAIT), 1);
  EXPECT_EQ(probe, 'a');
}

TEST(Framing, ExactlyTheLimitIsRead) {
  ConnectedPair pair;
  ASSERT_FALSE(write_frame(pair.a.get(), std::string(HELLO_LIMIT, 'k')));
  auto read = read_frame(pair.b.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read).size(), HELLO_LIMIT);
}

TEST(Framing, TextThatIsNotUtf8IsRefused) {
  for (std::string bad : {"\xff", "a\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    ConnectedPair pair;
    ASSERT_FALSE(write_frame(pair.a.get(), bad));
    auto read = read_frame(pair.b.get(), HELLO_LIMIT);
    ASSERT_TRUE(std::holds_alternative<Failure>(read));
    EXPECT_EQ(std::get<Failure>(read).text, "a message that is not text");
  }
  ConnectedPair pair;
  std::string nul_and_more("a\0\xf0\x9f\x8e\xa8", 6);
  ASSERT_FALSE(write_frame(pair.a.get(), nul_and_more));
  EXPECT_EQ(std::get<std::string>(read_frame(pair.b.get(), HELLO_LIMIT)), nul_and_more);
}

TEST(Framing, EndOfStreamBeforeTheWholeFrameIsAnError) {
  for (std::string partial : {std::string(), std::string("\0\0", 2), bytes_of(10) + "short"}) {
    ConnectedPair pair;
    if (!partial.empty()) {
      ASSERT_EQ(send(pair.a.get(), partial.data(), partial.size(), 0), ssize_t(partial.size()));
    }
    pair.a.reset();
    EXPECT_TRUE(std::holds_alternative<Failure>(read_frame(pair.b.get(), HELLO_LIMIT)));
  }
}

TEST(Framing, TextLongerThanA32BitLengthIsRefusedAndNothingWritten) {
  // An address range of 4 GiB + 1 that is never touched: the length check comes first.
  std::size_t size = 0x1'0000'0001ull;
  void* region = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  ConnectedPair pair;
  auto failed = write_frame(pair.a.get(), std::string_view(static_cast<const char*>(region), size));
  munmap(region, size);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "message too long");
  char probe;
  EXPECT_EQ(recv(pair.b.get(), &probe, 1, MSG_DONTWAIT), -1);
}

// A message of exactly 512 MiB, streamed by the sender in small pieces so that only the
// reader's one buffer is ever that large.
TEST(Framing, MessageOfExactly512MiBIsRead) {
  ConnectedPair pair;
  std::thread sender([fd = pair.a.get()] {
    std::string header = bytes_of(MESSAGE_LIMIT);
    send(fd, header.data(), header.size(), MSG_NOSIGNAL);
    std::string piece(1 << 20, 'm');
    for (std::uint32_t sent = 0; sent < MESSAGE_LIMIT; sent += piece.size()) {
      piece[0] = char('a' + (sent >> 20) % 26);  // marks each MiB so lost or reordered data shows
      for (std::size_t off = 0; off < piece.size();) {
        ssize_t n = send(fd, piece.data() + off, piece.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += std::size_t(n);
      }
    }
  });
  auto read = read_frame(pair.b.get(), MESSAGE_LIMIT);
  sender.join();
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  const std::string& text = std::get<std::string>(read);
  ASSERT_EQ(text.size(), MESSAGE_LIMIT);
  for (std::uint32_t mib = 0; mib < MESSAGE_LIMIT >> 20; mib += 97)
    ASSERT_EQ(text[std::size_t(mib) << 20], char('a' + mib % 26)) << mib;
  EXPECT_EQ(text.back(), 'm');
}

TEST(Framing, ReceiveLimitRunningOutIsASystemError) {
  ConnectedPair pair;
  ASSERT_FALSE(set_receive_limit(pair.b.get(), std::chrono::milliseconds(100)));
  auto read = read_frame(pair.b.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<Failure>(read));
  EXPECT_NE(std::get<Failure>(read).text.find("(os error "), std::string::npos);
}

}  // namespace
}  // namespace kivo
