// The host's end of a page's channel against an untrusted extension: bodies reach the command
// where they lie, answers wait for the command to let go of the body and lend its buffer back,
// and every hostile form (unsealed or short files, lengths past the end, stale leases, a channel
// closed mid-call, a page that is no longer ours) is refused without a lease left behind.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge_server.h"

namespace kivo::platform {
namespace {

using channel::AnswerKind;
using channel::Kind;
using channel::Message;

constexpr SharedBuffers::Peer kPeer = 3;

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; i++) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  return bytes;
}

// A memory file as the extension makes one: `size` bytes, `seals` added, the bytes at its start.
UniqueFd memory_file(std::size_t size, int seals, const std::vector<std::uint8_t>& bytes) {
  UniqueFd fd(memfd_create("kivo-bridge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_TRUE(fd);
  EXPECT_EQ(ftruncate(fd.get(), static_cast<off_t>(size)), 0);
  if (!bytes.empty()) EXPECT_EQ(pwrite(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  if (seals) EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, seals), 0);
  return fd;
}

ino_t inode(int fd) {
  struct stat info{};
  fstat(fd, &info);
  return info.st_ino;
}

struct Routed {
  PageCall call;
  std::function<void(InvokeReply)> answered;
};

// A host with one page's channel; the test plays the extension on the other end.
class Fixture {
 public:
  explicit Fixture(SharedBuffers::Limits limits = {}) : buffers(limits) {
    UniqueFd ends[2];
    EXPECT_TRUE(channel::make_pair(ends));
    page = channel::End(std::move(ends[1]));
    BridgeServer::Hooks hooks;
    hooks.serving = [this] { return serving; };
    hooks.route = [this](PageCall call, std::function<void(InvokeReply)> answered) {
      routed.push_back({std::move(call), std::move(answered)});
      if (on_route) on_route();
    };
    hooks.queued = [this] { queued++; };
    server = std::make_shared<BridgeServer>(buffers, kPeer, std::move(ends[0]), std::move(hooks));
  }

  // Sends from the page and lets the host read.
  bool send(Message message) {
    EXPECT_TRUE(page.send(std::move(message)));
    return server->readable();
  }
  // What the host sent the page so far.
  std::vector<Message> received() {
    std::vector<Message> got;
    page.drain(got);
    return got;
  }
  // Answers the oldest routed call and lets its body go, as a command does.
  void finish(InvokeReply reply) {
    Routed done = std::move(routed.front());
    routed.pop_front();
    done.answered(std::move(reply));
    done.call.body = {};
  }

  SharedBuffers buffers;
  channel::End page;
  std::shared_ptr<BridgeServer> server;
  bool serving = true;
  std::deque<Routed> routed;
  int queued = 0;
  std::function<void()> on_route;
};

Message call(std::uint64_t id, std::uint64_t buffer, std::uint64_t lease, std::uint64_t length,
             UniqueFd fd = {}, std::string name = "save_file") {
  return {Kind::call, {id, buffer, lease, length}, std::move(name), std::move(fd)};
}

TEST(BridgeServer, ABodyInTheFileThePageMadeReachesTheCommandWhereItLiesAndItsBufferComesBack) {
  Fixture host;
  const auto body = pattern(3 << 20, 1);
  UniqueFd file = memory_file(4 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, body);
  // The page keeps its own mapping of the file it made.
  UniqueFd kept(fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  ASSERT_TRUE(host.send(call(1, 0, 0, body.size(), std::move(file))));

  ASSERT_EQ(host.routed.size(), 1u);
  const PageCall& routed = host.routed.front().call;
  EXPECT_EQ(routed.name, "save_file");
  EXPECT_TRUE(routed.raw);
  EXPECT_TRUE(routed.body.lent());  // the file's own pages, no copy
  EXPECT_TRUE(routed.body == body);

  // The answer waits until the command has let go of the body.
  host.routed.front().answered(InvokeReply::null());
  EXPECT_TRUE(host.received().empty());
  host.routed.front().call.body = {};
  host.routed.pop_front();

  std::vector<Message> answers = host.received();
  ASSERT_EQ(answers.size(), 1u);
  const Message& answer = answers[0];
  EXPECT_EQ(answer.kind, Kind::answer);
  EXPECT_EQ(answer.number(0), 1u);
  EXPECT_EQ(static_cast<AnswerKind>(answer.number(1)), AnswerKind::json);
  EXPECT_EQ(answer.payload, "null");
  // Lent back for the page's next body: the file it made and maps, so without a descriptor.
  EXPECT_FALSE(answer.fd);
  EXPECT_NE(answer.number(2), 0u);
  EXPECT_EQ(answer.number(4), 4u << 20);

  const auto next = pattern(1 << 20, 2);
  void* map = mmap(nullptr, next.size(), PROT_READ | PROT_WRITE, MAP_SHARED, kept.get(), 0);
  ASSERT_NE(map, MAP_FAILED);
  std::memcpy(map, next.data(), next.size());
  munmap(map, next.size());
  ASSERT_TRUE(host.send(call(2, answer.number(2), answer.number(3), next.size())));
  ASSERT_EQ(host.routed.size(), 1u);
  EXPECT_TRUE(host.routed.front().call.body == next);
  host.finish(InvokeReply::error("no export is running"));
  answers = host.received();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(static_cast<AnswerKind>(answers[0].number(1)), AnswerKind::error);
  EXPECT_EQ(answers[0].payload, "\"no export is running\"");
  EXPECT_EQ(host.buffers.buffer_count(kPeer), 1u);
}

// A command that keeps its body past its answer (ffmpeg still reading a frame): the answer goes
// at once without the buffer, which is lent back on its own, once, when the command lets it go;
// meanwhile no name the page gives reaches it.
TEST(BridgeServer, ABodyKeptPastTheAnswerIsLentBackOnItsOwnOnceLetGo) {
  Fixture host;
  const auto body = pattern(2 << 20, 3);
  UniqueFd file = memory_file(2 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, body);
  const ino_t made = inode(file.get());
  ASSERT_TRUE(host.send(call(1, 0, 0, body.size(), std::move(file), "export_frame")));
  ASSERT_EQ(host.routed.size(), 1u);
  Routed kept = std::move(host.routed.front());
  host.routed.pop_front();
  kept.call.body.hold_past_answer();
  kept.answered(InvokeReply::null());

  std::vector<Message> answers = host.received();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, Kind::answer);
  EXPECT_EQ(answers[0].payload, "null");
  EXPECT_EQ(answers[0].number(2), 0u) << "no buffer lent with the answer";
  EXPECT_FALSE(answers[0].fd);

  // The page guessing the buffer's name reaches nothing while the command holds it.
  ASSERT_TRUE(host.send(call(2, 1, 1, 16)));
  ASSERT_TRUE(host.send(call(3, 1, 2, 16)));
  EXPECT_TRUE(host.routed.empty());
  for (const Message& refused : host.received()) EXPECT_EQ(static_cast<AnswerKind>(refused.number(1)), AnswerKind::refused);
  EXPECT_TRUE(kept.call.body == body);

  kept.call.body = {};
  std::vector<Message> lent = host.received();
  ASSERT_EQ(lent.size(), 1u);
  EXPECT_EQ(lent[0].kind, Kind::lend);
  ASSERT_TRUE(lent[0].fd);
  EXPECT_EQ(inode(lent[0].fd.get()), made);
  EXPECT_EQ(lent[0].number(2), 2u << 20);

  // The lent buffer takes the next body under its new lease.
  ASSERT_TRUE(host.send(call(4, lent[0].number(0), lent[0].number(1), 1024)));
  ASSERT_EQ(host.routed.size(), 1u);
  host.finish(InvokeReply::null());
  answers = host.received();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].number(2), lent[0].number(0)) << "an ordinary answer lends it back again";
  EXPECT_EQ(host.buffers.buffer_count(kPeer), 1u);
}

TEST(BridgeServer, CallsFinishedOnWorkersAnswerFromThereEachOnceWithItsOwnBuffer) {
  Fixture host;
  std::vector<std::thread> workers;
  host.on_route = [&] {
    Routed routed = std::move(host.routed.back());
    host.routed.pop_back();
    // As an asynchronous command: answered on a worker, the body let go just after.
    workers.emplace_back([routed = std::move(routed)]() mutable {
      std::vector<std::uint8_t> seen(routed.call.body.begin(), routed.call.body.end());
      routed.answered(InvokeReply::json(seen.size()));
      routed.call.body = {};
    });
  };
  // Within the buffers a page may hold at once.
  constexpr int kCalls = 8;
  for (int id = 1; id <= kCalls; id++)
    ASSERT_TRUE(host.page.send(call(id, 0, 0, id * 1000,
                                    memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(id * 1000, id)))));
  for (int round = 0; round < 1000 && workers.size() < kCalls; round++) ASSERT_TRUE(host.server->readable());
  for (auto& worker : workers) worker.join();
  ASSERT_EQ(workers.size(), std::size_t(kCalls));

  std::vector<Message> answers;
  for (int round = 0; round < 1000 && answers.size() < kCalls; round++) {
    std::vector<Message> got = host.received();
    for (auto& m : got) answers.push_back(std::move(m));
  }
  ASSERT_EQ(answers.size(), std::size_t(kCalls));
  std::set<std::uint64_t> ids, buffers;
  for (const Message& answer : answers) {
    ids.insert(answer.number(0));
    buffers.insert(answer.number(2));
    EXPECT_EQ(answer.payload, std::to_string(answer.number(0) * 1000));
    EXPECT_NE(answer.number(2), 0u);
    EXPECT_FALSE(answer.fd);  // the page maps the buffer its body lay in
  }
  EXPECT_EQ(ids.size(), std::size_t(kCalls));
  EXPECT_EQ(buffers.size(), std::size_t(kCalls));
}

TEST(BridgeServer, HostileBodiesAreRefusedAndLeaveNoLeaseBehind) {
  const auto body = pattern(4096, 3);
  struct Case {
    const char* what;
    std::function<UniqueFd()> file;
    std::uint64_t length;
  };
  const std::vector<Case> cases = {
      {"an unsealed file", [&] { return memory_file(1 << 20, 0, body); }, body.size()},
      {"a file that may still shrink", [&] { return memory_file(1 << 20, F_SEAL_SEAL, body); }, body.size()},
      {"a file open to further seals", [&] { return memory_file(1 << 20, F_SEAL_SHRINK, body); }, body.size()},
      {"a file sealed against writing",
       [&] { return memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL | F_SEAL_WRITE, body); }, body.size()},
      {"a length past the file's end", [&] { return memory_file(4096, F_SEAL_SHRINK | F_SEAL_SEAL, body); }, 4097},
      {"a length past any size", [&] { return memory_file(4096, F_SEAL_SHRINK | F_SEAL_SEAL, body); }, ~0ull},
      {"a pipe", [] {
         int ends[2];
         EXPECT_EQ(pipe(ends), 0);
         close(ends[1]);
         return UniqueFd(ends[0]);
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture host;
    ASSERT_TRUE(host.send(call(9, 0, 0, c.length, c.file())));
    EXPECT_TRUE(host.routed.empty());
    std::vector<Message> answers = host.received();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(static_cast<AnswerKind>(answers[0].number(1)), AnswerKind::refused);
    EXPECT_FALSE(answers[0].fd);
    EXPECT_EQ(host.buffers.buffer_count(kPeer), 0u);
  }
}

TEST(BridgeServer, NamesOfLentBuffersAreCheckedAndTheLeaseEndsWhetherTheCallIsTakenOrNot) {
  Fixture host;
  auto grant = host.buffers.lend_for_body(kPeer, 1 << 20);
  ASSERT_TRUE(grant);
  struct Case {
    const char* what;
    std::uint64_t buffer, lease, length;
  };
  const std::vector<Case> cases = {
      {"a buffer never lent", grant->buffer + 100, grant->lease, 10},
      {"a stale lease", grant->buffer, grant->lease + 1, 10},
      {"a length past the buffer's end", grant->buffer, grant->lease, grant->capacity + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host.send(call(1, c.buffer, c.lease, c.length)));
    EXPECT_TRUE(host.routed.empty());
    std::vector<Message> answers = host.received();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(static_cast<AnswerKind>(answers[0].number(1)), AnswerKind::refused);
  }
  // The refused length ended the lease: the buffer is free, and its old name is stale.
  EXPECT_FALSE(host.buffers.release(kPeer, grant->buffer, grant->lease));
  EXPECT_TRUE(host.buffers.lend_again(kPeer, grant->buffer));
}

TEST(BridgeServer, AChannelClosedMidCallEndsQuietlyAndTheBodyStaysTheCommandsUntilItIsDone) {
  Fixture host;
  const auto body = pattern(2 << 20, 4);
  ASSERT_TRUE(host.send(call(1, 0, 0, body.size(), memory_file(2 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, body))));
  ASSERT_EQ(host.routed.size(), 1u);
  host.page.close();
  EXPECT_FALSE(host.server->readable());
  EXPECT_FALSE(host.server->open());
  // The command still reads the whole body, then answers into a channel that is gone.
  EXPECT_TRUE(host.routed.front().call.body == body);
  host.finish(InvokeReply::null());
  EXPECT_EQ(host.buffers.buffer_count(kPeer), 0u);
}

TEST(BridgeServer, OnlyAViewThatShowsOurPageIsServed) {
  Fixture host;
  host.serving = false;
  EXPECT_FALSE(host.send(call(1, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 5)))));
  EXPECT_TRUE(host.routed.empty());
  EXPECT_FALSE(host.server->open());
  std::vector<Message> got;
  EXPECT_FALSE(host.page.drain(got));  // the page sees its channel end
  EXPECT_TRUE(got.empty());
}

TEST(BridgeServer, NothingMoreIsReadFromAChannelThatACallClosed) {
  Fixture host;
  // The first call takes the page away (as a call that ends its window would).
  host.on_route = [&] { host.serving = false; };
  ASSERT_TRUE(host.page.send(call(1, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 6)))));
  ASSERT_TRUE(host.page.send(call(2, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 7)))));
  EXPECT_FALSE(host.server->readable());
  EXPECT_EQ(host.routed.size(), 1u);

  Fixture closing;
  closing.on_route = [&] { closing.server->close(); };
  ASSERT_TRUE(closing.page.send(call(1, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 6)))));
  ASSERT_TRUE(closing.page.send(call(2, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 7)))));
  EXPECT_FALSE(closing.server->readable());
  EXPECT_EQ(closing.routed.size(), 1u);
}

TEST(BridgeServer, MessagesNoExtensionSendsCloseTheChannel) {
  struct Case {
    const char* what;
    std::function<std::vector<Message>()> messages;
  };
  const std::vector<Case> cases = {
      {"a call without its four numbers", [] {
         std::vector<Message> m;
         m.push_back({Kind::call, {1, 0, 0}, "save_file", {}});
         return m;
       }},
      {"a second call under an id still in flight", [] {
         std::vector<Message> m;
         m.push_back(call(5, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 1))));
         m.push_back(call(5, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 2))));
         return m;
       }},
      {"an answer, which only the host sends", [] {
         std::vector<Message> m;
         m.push_back({Kind::answer, {1, 0, 0, 0, 0}, "null", {}});
         return m;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture host;
    for (Message& m : c.messages()) ASSERT_TRUE(host.page.send(std::move(m)));
    EXPECT_FALSE(host.server->readable());
    EXPECT_LE(host.routed.size(), 1u);
  }
}

TEST(BridgeServer, DescriptorsAndReleasesOfSharedAnswersNameOnlyThePagesOwnLeases) {
  Fixture host;
  const auto bytes = pattern(kSharedAnswerThreshold, 8);
  auto handoff = host.buffers.lend_answer(kPeer, bytes.data(), bytes.size());
  ASSERT_TRUE(handoff);
  ASSERT_TRUE(host.send({Kind::ask_descriptor, {1, handoff->buffer, handoff->lease + 1}, {}, {}}));
  ASSERT_TRUE(host.send({Kind::ask_descriptor, {2, handoff->buffer, handoff->lease}, {}, {}}));
  std::vector<Message> got = host.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].number(0), 1u);
  EXPECT_FALSE(got[0].fd);
  EXPECT_EQ(got[1].number(0), 2u);
  ASSERT_TRUE(got[1].fd);

  ASSERT_TRUE(host.send({Kind::release, {handoff->buffer, handoff->lease}, {}, {}}));
  EXPECT_FALSE(host.buffers.release(kPeer, handoff->buffer, handoff->lease));  // already ended
}

TEST(BridgeServer, ALargeRawAnswerTravelsInABufferThePageReads) {
  Fixture host;
  ASSERT_TRUE(host.send(call(1, 0, 0, 4, memory_file(1 << 20, F_SEAL_SHRINK | F_SEAL_SEAL, pattern(4, 9)), "x")));
  const auto bytes = pattern(kSharedAnswerThreshold + 1, 10);
  host.finish(InvokeReply::raw(Bytes(bytes)));
  std::vector<Message> got = host.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(static_cast<AnswerKind>(got[0].number(1)), AnswerKind::shared);
  std::optional<Handoff> handoff = parse_handoff(got[0].payload);
  ASSERT_TRUE(handoff);
  EXPECT_EQ(handoff->length, bytes.size());
  UniqueFd fd = host.buffers.descriptor(kPeer, handoff->buffer, handoff->lease);
  ASSERT_TRUE(fd);
  std::vector<std::uint8_t> read(bytes.size());
  ASSERT_EQ(pread(fd.get(), read.data(), read.size(), 0), static_cast<ssize_t>(read.size()));
  EXPECT_EQ(read, bytes);
}

}  // namespace
}  // namespace kivo::platform
