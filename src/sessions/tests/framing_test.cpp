// Frames over real loopback connections: exact lengths, limits, text checks, reading exactly a
// frame's bytes, and the pump's reader that reads ahead.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "sessions/framing.h"
#include "sessions/tests/loopback.h"

namespace kivo {
namespace {

using testing::ConnectedPair;

// The frame header's four length bytes, most significant first; 302, for example, gives 00 00 01
// 2E.
std::string bytes_of(std::uint32_t length) {
  return {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
}

TEST(Framing, EmptyTextIsFourZeroBytesAndReadsBack) {
  ConnectedPair pair;
  // write_frame answers an empty optional on success, so ASSERT_FALSE means the frame was written.
  ASSERT_FALSE(write_frame(pair.a.get(), ""));
  char raw[4];
  // MSG_WAITALL waits for all four raw bytes, so the check sees the whole header even if it
  // arrives in pieces.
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
  // "é" takes two bytes in UTF-8, so the length is 302 bytes, not 301 characters.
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
  // Each read consumes only its own frame, so the second frame is still whole for the next read.
  EXPECT_EQ(std::get<std::string>(read_frame(pair.b.get(), HELLO_LIMIT)), "KIVOS 7 key");
  EXPECT_EQ(std::get<std::string>(read_frame(pair.b.get(), HELLO_LIMIT)), "next");
}

TEST(Framing, TextAboveTheLimitIsRefusedWithoutReadingIt) {
  ConnectedPair pair;
  // Both the header and the oversized body are sent, so the test can check that the body is left
  // unread.
  std::string frame = bytes_of(HELLO_LIMIT + 1) + std::string(HELLO_LIMIT + 1, 'a');
  ASSERT_EQ(send(pair.a.get(), frame.data(), frame.size(), 0), ssize_t(frame.size()));
  auto read = read_frame(pair.b.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<Failure>(read));
  EXPECT_EQ(std::get<Failure>(read).text, "a message too large to be real");
  // The text is still waiting in the socket: nothing of it was consumed.
  char probe;
  // The first body byte is still there, which shows read_frame stopped after the four-byte header.
  EXPECT_EQ(recv(pair.b.get(), &probe, 1, MSG_DONTWAIT), 1);
  EXPECT_EQ(probe, 'a');
}

TEST(Framing, ExactlyTheLimitIsRead) {
  ConnectedPair pair;
  // The limit is inclusive: a frame of exactly HELLO_LIMIT bytes is accepted.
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
  // A NUL byte and a valid multi-byte sequence are accepted, so only invalid UTF-8 is refused, not
  // unusual bytes.
  std::string nul_and_more("a\0\xf0\x9f\x8e\xa8", 6);
  ASSERT_FALSE(write_frame(pair.a.get(), nul_and_more));
  EXPECT_EQ(std::get<std::string>(read_frame(pair.b.get(), HELLO_LIMIT)), nul_and_more);
}

TEST(Framing, EndOfStreamBeforeTheWholeFrameIsAnError) {
  // Three cuts: nothing at all, half a length header, and a header promising 10 bytes with only 5
  // sent.
  for (std::string partial : {std::string(), std::string("\0\0", 2), bytes_of(10) + "short"}) {
    ConnectedPair pair;
    if (!partial.empty()) {
      ASSERT_EQ(send(pair.a.get(), partial.data(), partial.size(), 0), ssize_t(partial.size()));
    }
    // Closing the writer gives the reader end of stream right after whatever was sent.
    pair.a.reset();
    EXPECT_TRUE(std::holds_alternative<Failure>(read_frame(pair.b.get(), HELLO_LIMIT)));
  }
}

TEST(Framing, TextLongerThanA32BitLengthIsRefusedAndNothingWritten) {
  // An address range of 4 GiB + 1 that is never touched: the length check comes first.
  std::size_t size = 0x1'0000'0001ull;
  // PROT_NONE means any touch of these bytes would fault, and MAP_NORESERVE reserves only address
  // space. Passing shows write_frame refused the size without reading the text.
  void* region = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  ConnectedPair pair;
  auto failed = write_frame(pair.a.get(), std::string_view(static_cast<const char*>(region), size));
  munmap(region, size);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "message too long");
  char probe;
  // -1 with MSG_DONTWAIT shows that not even a length header reached the reader.
  EXPECT_EQ(recv(pair.b.get(), &probe, 1, MSG_DONTWAIT), -1);
}

// A message of exactly 512 MiB, streamed by the sender in small pieces so that only the
// reader's one buffer is ever that large.
TEST(Framing, MessageOfExactly512MiBIsRead) {
  ConnectedPair pair;
  std::thread sender([fd = pair.a.get()] {
    // The header promises the full length up front; the body follows in 1 MiB pieces.
    std::string header = bytes_of(MESSAGE_LIMIT);
    send(fd, header.data(), header.size(), MSG_NOSIGNAL);
    std::string piece(1 << 20, 'm');
    // sent counts bytes and each piece is 1 MiB, so sent >> 20 is the index of the MiB being sent.
    for (std::uint32_t sent = 0; sent < MESSAGE_LIMIT; sent += piece.size()) {
      piece[0] = char('a' + (sent >> 20) % 26);  // marks each MiB so lost or reordered data shows
      for (std::size_t off = 0; off < piece.size();) {
        // send may take only part of a piece, so the loop resends from the offset where the last
        // call stopped.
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
  // Checks the first byte of every 97th MiB against its mark; MiB 97, for example, must start with
  // 'a' + 97 % 26, which is 't'.
  for (std::uint32_t mib = 0; mib < MESSAGE_LIMIT >> 20; mib += 97)
    ASSERT_EQ(text[std::size_t(mib) << 20], char('a' + mib % 26)) << mib;
  // The last byte is plain fill, so its arrival shows the message ended where it should.
  EXPECT_EQ(text.back(), 'm');
}

TEST(Framing, ReceiveLimitRunningOutIsASystemError) {
  ConnectedPair pair;
  ASSERT_FALSE(set_receive_limit(pair.b.get(), std::chrono::milliseconds(100)));
  auto read = read_frame(pair.b.get(), HELLO_LIMIT);
  ASSERT_TRUE(std::holds_alternative<Failure>(read));
  // The timeout comes back as a system error's text, recognised by its "(os error " part.
  EXPECT_NE(std::get<Failure>(read).text.find("(os error "), std::string::npos);
}

// Sends `bytes` in pieces of `piece` bytes, so that a reader meets frames cut anywhere.
void send_in_pieces(int fd, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece is shorter when the stream does not divide evenly.
    std::size_t size = std::min(piece, bytes.size() - at);
    ASSERT_EQ(send(fd, bytes.data() + at, size, MSG_NOSIGNAL), ssize_t(size));
  }
}

std::string frame_bytes(const std::string& text) { return bytes_of(std::uint32_t(text.size())) + text; }

TEST(FrameReader, ReadsFramesThatCameTogetherOrCutAnywhere) {
  // Small frames, an empty one, one larger than what the reader reads ahead, then small again.
  const std::vector<std::string> texts = {"one", "", std::string(3000, 't'), "é", std::string(100'000, 'L') + "end",
                                          "after"};
  std::string stream;
  for (const auto& text : texts) stream += frame_bytes(text);
  // Piece sizes run from the whole stream at once down to single bytes, so headers and bodies are
  // split at many different offsets.
  for (std::size_t piece : {stream.size(), std::size_t(1), std::size_t(3), std::size_t(4093), std::size_t(65536)}) {
    ConnectedPair pair;
    std::thread sender([&] { send_in_pieces(pair.a.get(), stream, piece); });
    FrameReader reader(pair.b.get());
    for (const auto& text : texts) {
      auto read = reader.next(MESSAGE_LIMIT);
      ASSERT_TRUE(std::holds_alternative<std::string>(read)) << piece << ": " << std::get<Failure>(read).text;
      EXPECT_EQ(std::get<std::string>(read), text) << piece;
    }
    sender.join();
    // After the last frame, closing the sender makes the next read meet end of stream.
    pair.a.reset();
    auto end = reader.next(MESSAGE_LIMIT);
    ASSERT_TRUE(std::holds_alternative<Failure>(end));
    // An end that falls exactly between frames is still reported as the connection ending.
    EXPECT_EQ(std::get<Failure>(end).text, "the connection ended");
  }
}

// Frames that come close together (the reader looks for the next a while before it sleeps) and
// far apart (it sleeps in a read), then the connection shut down while the reader waits.
TEST(FrameReader, ReadsFramesNearAndFarApartAndEndsWhenShutDown) {
  using namespace std::chrono_literals;
  for (auto gap : {std::chrono::steady_clock::duration(5us), std::chrono::steady_clock::duration(40us),
                   std::chrono::steady_clock::duration(20ms)}) {
    ConnectedPair pair;
    std::thread sender([&] {
      for (int i = 0; i < 20; ++i) {
        // A busy wait rather than a sleep, so microsecond gaps stay that short.
        for (auto until = std::chrono::steady_clock::now() + gap; std::chrono::steady_clock::now() < until;) {
        }
        ASSERT_FALSE(write_frame(pair.a.get(), "frame " + std::to_string(i)));
      }
    });
    FrameReader reader(pair.b.get());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(std::get<std::string>(reader.next(MESSAGE_LIMIT)), "frame " + std::to_string(i));
    sender.join();
    std::thread shutter([&] {
      std::this_thread::sleep_for(gap);
      // Shutting down the reader's own socket wakes the read it is waiting in.
      pair.b.shut_down();
    });
    auto end = reader.next(MESSAGE_LIMIT);
    shutter.join();
    ASSERT_TRUE(std::holds_alternative<Failure>(end));
    // A local shutdown reads the same as the other side closing.
    EXPECT_EQ(std::get<Failure>(end).text, "the connection ended");
  }
}

TEST(FrameReader, RefusesWhatReadFrameRefuses) {
  constexpr std::uint32_t kLimit = 64 * 1024;
  struct Case {
    std::string stream;
    int good_before;  // whole frames ahead of the bad one
    std::string error;
  };
  // Cases: a length one past the limit, a maximal length after a good frame, invalid text in a
  // small frame and at the end of a large one, bodies cut short, and half a header after a good
  // frame.
  const std::vector<Case> cases = {
      {bytes_of(kLimit + 1) + std::string(kLimit + 1, 'a'), 0, "a message too large to be real"},
      {frame_bytes("ok") + bytes_of(0xffffffff), 1, "a message too large to be real"},
      {frame_bytes("a\xc0\xaf"), 0, "a message that is not text"},
      {frame_bytes("ok") + frame_bytes(std::string(20'000, 'a') + "\xff"), 1, "a message that is not text"},
      {bytes_of(10) + "short", 0, "the connection ended"},
      {bytes_of(40'000) + std::string(30'000, 's'), 0, "the connection ended"},
      {frame_bytes("ok") + "\0\0", 1, "the connection ended"},
  };
  for (const auto& c : cases) {
    ConnectedPair pair;
    // The whole stream goes in one send and the writer is then closed, so each reader meets the
    // bad part and then end of stream.
    send_in_pieces(pair.a.get(), c.stream, c.stream.size());
    pair.a.reset();
    FrameReader reader(pair.b.get());
    // Good frames ahead of the bad one are still delivered before the error.
    for (int i = 0; i < c.good_before; ++i) EXPECT_EQ(std::get<std::string>(reader.next(kLimit)), "ok");
    auto read = reader.next(kLimit);
    ASSERT_TRUE(std::holds_alternative<Failure>(read)) << c.error;
    EXPECT_EQ(std::get<Failure>(read).text, c.error);
  }
}

// A write that a signal cuts short again and again still puts the whole frame on the wire, in
// order: partial gathered writes go on where they stopped.
TEST(Framing, AFrameWhoseWritesAreInterruptedArrivesWhole) {
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);  // no SA_RESTART: the interrupted write returns what it took
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &before), 0);

  // 2 MiB of letters whose pattern also shifts every 4096 bytes, so a lost, repeated or reordered
  // piece changes the content.
  std::string text(2 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + (i * 7 + i / 4096) % 26);
  ConnectedPair pair;
  int small = 16 * 1024;
  // A 16 KiB send buffer makes the write block often, giving the signals many chances to cut it
  // short.
  setsockopt(pair.a.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // A frame cut short fails the test rather than leaving the reader waiting.
  ASSERT_FALSE(set_receive_limit(pair.b.get(), std::chrono::seconds(20)));
  std::atomic<bool> written{false};
  std::optional<Failure> failed;
  std::thread writer([&] {
    failed = write_frame(pair.a.get(), text);
    // The second frame arriving intact shows the first one ended exactly on its own boundary.
    EXPECT_FALSE(write_frame(pair.a.get(), "next"));
    written = true;
  });
  std::thread interrupter([&, target = writer.native_handle()] {
    // Interrupts every 100 us until both writes have returned.
    while (!written) {
      pthread_kill(target, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  FrameReader reader(pair.b.get());
  auto read = reader.next(MESSAGE_LIMIT);
  auto next = reader.next(MESSAGE_LIMIT);
  writer.join();
  interrupter.join();
  // Restores the earlier SIGUSR1 handler so later tests are unaffected.
  sigaction(SIGUSR1, &before, nullptr);
  ASSERT_FALSE(failed) << failed->text;
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  // == inside EXPECT_TRUE, so a mismatch does not print two 2 MiB strings.
  EXPECT_TRUE(std::get<std::string>(read) == text);
  ASSERT_TRUE(std::holds_alternative<std::string>(next));
  EXPECT_EQ(std::get<std::string>(next), "next");
}

}  // namespace
}  // namespace kivo
