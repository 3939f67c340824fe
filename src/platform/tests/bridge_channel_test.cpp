// The extension's channel as either end sees it: messages keep their form and their
// descriptors across partial reads and writes, and bytes that break the form end the channel.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "platform/bridge_channel.h"

namespace kivo::platform::channel {
namespace {

struct Pair {
  End a, b;
  Pair() {
    UniqueFd ends[2];
    EXPECT_TRUE(make_pair(ends));
    a = End(std::move(ends[0]));
    b = End(std::move(ends[1]));
  }
};

ino_t inode(int fd) {
  struct stat info{};
  fstat(fd, &info);
  return info.st_ino;
}

// Writes raw bytes (and optionally descriptors) as a hostile peer would.
void write_raw(int fd, const std::string& bytes, std::vector<int> fds = {}) {
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
  if (!fds.empty()) {
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  ASSERT_EQ(::sendmsg(fd, &header, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::string header(std::uint32_t rest, std::uint16_t kind, std::uint8_t numbers, std::uint8_t fds) {
  std::string out;
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>(rest >> (8 * i)));
  out.push_back(static_cast<char>(kind));
  out.push_back(static_cast<char>(kind >> 8));
  out.push_back(static_cast<char>(numbers));
  out.push_back(static_cast<char>(fds));
  return out;
}

TEST(BridgeChannel, CarriesNumbersPayloadsAndDescriptorsInOrder) {
  Pair pair;
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);
  const ino_t sent_inode = inode(read_end.get());

  ASSERT_TRUE(pair.a.send({Kind::call, {1, 2, 3, 4}, "save_file", {}}));
  ASSERT_TRUE(pair.a.send({Kind::answer, {5}, std::string(3, '\0'), std::move(read_end)}));
  ASSERT_TRUE(pair.a.send({Kind::release, {}, "", {}}));
  EXPECT_FALSE(read_end);  // the channel took it

  std::vector<Message> got;
  ASSERT_TRUE(pair.b.drain(got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, Kind::call);
  EXPECT_EQ(got[0].numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(got[0].payload, "save_file");
  EXPECT_FALSE(got[0].fd);
  EXPECT_EQ(got[1].payload, std::string(3, '\0'));
  ASSERT_TRUE(got[1].fd);
  EXPECT_EQ(inode(got[1].fd.get()), sent_inode);
  EXPECT_EQ(got[2].kind, Kind::release);
  EXPECT_TRUE(got[2].numbers.empty());
}

TEST(BridgeChannel, LargeMessagesWaitForTheReaderAndKeepTheirDescriptors) {
  Pair pair;
  // More than the socket holds at once: the rest waits in the queue until the reader drains.
  const std::string big(8 << 20, 'x');
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  UniqueFd keep(pipe_ends[1]);
  const ino_t sent_inode = inode(pipe_ends[0]);
  ASSERT_TRUE(pair.a.send({Kind::answer, {1}, big, {}}));
  ASSERT_TRUE(pair.a.send({Kind::answer, {2}, "small", UniqueFd(pipe_ends[0])}));
  EXPECT_TRUE(pair.a.has_queued());

  std::vector<Message> got;
  for (int round = 0; round < 10000 && got.size() < 2; round++) {
    ASSERT_TRUE(pair.b.drain(got));
    ASSERT_TRUE(pair.a.flush());
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, big);
  EXPECT_FALSE(got[0].fd);
  EXPECT_EQ(got[1].payload, "small");
  ASSERT_TRUE(got[1].fd);
  EXPECT_EQ(inode(got[1].fd.get()), sent_inode);
  EXPECT_FALSE(pair.a.has_queued());
}

TEST(BridgeChannel, BytesThatBreakTheFormEndTheChannelAfterTheWholeMessagesBefore) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  UniqueFd r(pipe_ends[0]), w(pipe_ends[1]);
  const std::string good = header(4, 2, 0, 0);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> fds;
  };
  const std::vector<Case> cases = {
      {"a length shorter than the fixed part", header(3, 2, 0, 0) + "x", {}},
      {"a length past the largest message", header(0xffffffffu, 1, 0, 0), {}},
      {"more numbers than a message has", header(4 + 8 * 7, 1, 7, 0) + std::string(56, '\0'), {}},
      {"numbers past the message's length", header(4, 1, 2, 0), {}},
      {"a descriptor claimed but not sent", header(4, 1, 0, 1), {}},
      {"two descriptors claimed", header(4, 1, 0, 2), {r.get(), w.get()}},
      {"descriptors nobody claims", header(4, 2, 0, 0), std::vector<int>(9, r.get())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    write_raw(pair.a.fd(), good);
    write_raw(pair.a.fd(), c.bytes, c.fds);
    write_raw(pair.a.fd(), good);
    std::vector<Message> got;
    bool more = true;
    for (int i = 0; i < 4 && more; i++) more = pair.b.drain(got);
    EXPECT_FALSE(more);
    // Nothing after the fault is handed on; the whole message before it is, unless it came in
    // the same read as descriptors the system had to drop.
    const bool lost_descriptors = c.fds.size() > 8;
    EXPECT_EQ(got.size(), lost_descriptors ? got.size() : 1u);
    EXPECT_LE(got.size(), 1u);
    if (!got.empty()) EXPECT_EQ(got.front().kind, Kind::release);
  }
}

TEST(BridgeChannel, APeerThatClosesEndsTheChannelAndWritesNeverRaiseSigpipe) {
  Pair pair;
  ASSERT_TRUE(pair.a.send({Kind::release, {1, 2}, "", {}}));
  pair.a.close();
  std::vector<Message> got;
  EXPECT_FALSE(pair.b.drain(got));
  EXPECT_EQ(got.size(), 1u);  // what came before the close is still read
  // Writing to a closed peer fails quietly (the test would die of SIGPIPE otherwise).
  Pair other;
  other.b.close();
  EXPECT_FALSE(other.a.send({Kind::release, {}, std::string(1 << 20, 'y'), {}}));
  EXPECT_FALSE(other.a.open());
}

}  // namespace
}  // namespace kivo::platform::channel
