// The one loop that writes a whole buffer: to a pipe in pieces, to a socket whose peer left, to
// a device that is full.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/write_all.h"
#include "platform/unique_fd.h"

namespace kivo {
namespace {

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t(7));
  return bytes;
}

// Reads everything until the write end closes.
std::vector<std::uint8_t> drain(int fd) {
  std::vector<std::uint8_t> got;
  std::uint8_t chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
  return got;
}

// One step of a scripted write: take up to `take` bytes, or fail with `error` when take is -1.
struct Step {
  ssize_t take;
  int error = 0;
};

TEST(WriteAll, TheLoopRepeatsPartialAndInterruptedWritesAndStopsAtNothingTaken) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::optional<std::string> failure;
    std::size_t written;  // bytes taken before the loop ended
  };
  const Case cases[] = {
      {"one write", {{10}}, std::nullopt, 10},
      {"pieces", {{3}, {3}, {3}, {1}}, std::nullopt, 10},
      {"interrupted, then whole", {{-1, EINTR}, {-1, EINTR}, {10}}, std::nullopt, 10},
      {"a piece, then nothing taken", {{4}, {0}}, "failed to write whole buffer", 4},
      {"nothing taken at once", {{0}}, "failed to write whole buffer", 0},
      {"a piece, then no space", {{6}, {-1, ENOSPC}}, "No space left on device (os error 28)", 6},
      {"would block", {{-1, EAGAIN}}, "Resource temporarily unavailable (os error 11)", 0},
  };
  const auto bytes = pattern(10);
  for (const auto& c : cases) {
    std::size_t step = 0;
    std::vector<std::uint8_t> taken;
    auto failure = write_through(bytes, [&](const std::uint8_t* data, std::size_t size) -> ssize_t {
      EXPECT_LT(step, c.steps.size()) << c.what << ": asked again after the end";
      if (step >= c.steps.size()) return 0;
      Step s = c.steps[step++];
      if (s.take < 0) {
        errno = s.error;
        return -1;
      }
      // Each write is asked for what is left, from where the last one stopped.
      EXPECT_EQ(size, bytes.size() - taken.size()) << c.what;
      EXPECT_EQ(data, bytes.data() + taken.size()) << c.what;
      std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(s.take));
      taken.insert(taken.end(), data, data + n);
      return static_cast<ssize_t>(n);
    });
    EXPECT_EQ(failure ? std::optional(failure->text) : std::nullopt, c.failure) << c.what;
    EXPECT_EQ(step, c.steps.size()) << c.what;
    EXPECT_EQ(taken, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.written)) << c.what;
  }
}

TEST(WriteAll, ABufferLargerThanThePipeArrivesWholeAndInOrder) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]), write_end(ends[1]);
  const auto bytes = pattern(1 << 20);  // sixteen times a pipe's buffer: many partial writes
  std::vector<std::uint8_t> got;
  std::thread reader([&] { got = drain(read_end.get()); });
  EXPECT_EQ(write_all(write_end.get(), bytes), std::nullopt);
  write_end.reset();
  reader.join();
  EXPECT_EQ(got, bytes);
}

TEST(WriteAll, SendAllMovesAWholeBufferOverASocket) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  UniqueFd near(ends[0]), far(ends[1]);
  const auto bytes = pattern(3 << 20);
  std::vector<std::uint8_t> got;
  std::thread reader([&] { got = drain(far.get()); });
  EXPECT_EQ(send_all(near.get(), bytes), std::nullopt);
  ::shutdown(near.get(), SHUT_WR);
  reader.join();
  EXPECT_EQ(got, bytes);
}

TEST(WriteAll, FailuresAnswerTheSystemErrorsText) {
  // A peer that went away: EPIPE as an error, no SIGPIPE ends the test program.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  UniqueFd near(ends[0]);
  ::close(ends[1]);
  const auto bytes = pattern(64);
  auto gone = send_all(near.get(), bytes);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->text, "Broken pipe (os error 32)");

  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  auto no_space = write_all(full.get(), bytes);
  ASSERT_TRUE(no_space);
  EXPECT_EQ(no_space->text, "No space left on device (os error 28)");

  auto closed = write_all(-1, bytes);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->text, "Bad file descriptor (os error 9)");
}

TEST(WriteAll, NothingToWriteWritesNothing) {
  // Not even a call: a descriptor that could not take a byte is never asked.
  EXPECT_EQ(write_all(-1, {}), std::nullopt);
  EXPECT_EQ(send_all(-1, {}), std::nullopt);
}

}  // namespace
}  // namespace kivo
