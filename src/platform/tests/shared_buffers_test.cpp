// The host's shared buffers as an untrusted peer sees them: names it hands back, lengths it
// claims, and what it can do to the memory file it was given.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "platform/shared_buffers.h"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

// Two distinct peers, so a name lent to one can be tried by the other.
constexpr SharedBuffers::Peer kPeer = 7;
constexpr SharedBuffers::Peer kOtherPeer = 8;

// The bytes depend on position and seed. Because 31 is odd, i * 31 repeats only every 256 bytes,
// and i >> 8 shifts each later block, so byte 256 differs from byte 0 by one.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; i++) bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
  return bytes;
}

// What the page's process does with a grant: maps the descriptor and writes the body.
void write_as_peer(const SharedBuffers::Grant& grant, const std::vector<std::uint8_t>& bytes) {
  // The whole capacity is mapped, but only bytes.size() bytes are written; the rest keeps whatever
  // the buffer held.
  void* map = mmap(nullptr, grant.capacity, PROT_READ | PROT_WRITE, MAP_SHARED, grant.fd.get(), 0);
  ASSERT_NE(map, MAP_FAILED);
  std::memcpy(map, bytes.data(), bytes.size());
  munmap(map, grant.capacity);
}

std::vector<std::uint8_t> read_as_peer(int fd, std::size_t size) {
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // A failed map counts as a test failure and yields an empty vector, so the caller's comparison
  // fails too.
  EXPECT_NE(map, MAP_FAILED);
  if (map == MAP_FAILED) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(map), static_cast<std::uint8_t*>(map) + size);
  munmap(map, size);
  return bytes;
}

// A name is buffer.lease.length, each field made of plain decimal digits that fit in 64 bits.
// Leading zeros pass, as in 007, but a 21-digit field is refused even when its value is 1. A sign,
// a space, a hex prefix or an embedded NUL is refused too.
TEST(HandoffName, ParsesOnlyThreeDecimalFields) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::pair<std::string, std::optional<Handoff>>> cases = {
      {"1.2.3", Handoff{1, 2, 3}},
      {"0.0.0", Handoff{0, 0, 0}},
      {"18446744073709551615.1.18446744073709551615", Handoff{max, 1, max}},
      {"007.8.9", Handoff{7, 8, 9}},
      {"", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {".1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"a.2.3", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"1.2.0x10", std::nullopt},
      {"18446744073709551616.1.1", std::nullopt},  // one past 64 bits
      {"1.2.000000000000000000001", std::nullopt},
      {std::string("1.2.3\0", 6), std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_handoff(text), expected) << testing::PrintToString(text);
  // handoff_name writes a name that parse_handoff reads back unchanged.
  EXPECT_EQ(parse_handoff(handoff_name({12, 345, 6789})), (Handoff{12, 345, 6789}));
}

TEST(SharedBuffers, ABodyComesBackAsWrittenOnlyUnderItsOwnName) {
  struct Case {
    const char* what;
    std::function<Handoff(const SharedBuffers::Grant&)> name;
    SharedBuffers::Peer claimant;
    bool accepted;
    // Refusing a name with the right buffer and lease, as for a bad length, still ends the lease.
    // A wrong buffer, lease or peer leaves it open.
    bool lease_still_open;  // the right name works afterwards
  };
  const std::size_t written = 300'000;
  const std::vector<Case> cases = {
      {"its own name", [&](auto& g) { return Handoff{g.buffer, g.lease, written}; }, kPeer, true, false},
      {"zero bytes", [](auto& g) { return Handoff{g.buffer, g.lease, 0}; }, kPeer, true, false},
      {"the whole buffer", [](auto& g) { return Handoff{g.buffer, g.lease, g.capacity}; }, kPeer, true, false},
      {"one past the end", [](auto& g) { return Handoff{g.buffer, g.lease, g.capacity + 1}; }, kPeer, false, false},
      {"the largest length", [](auto& g) { return Handoff{g.buffer, g.lease, ~std::uint64_t{0}}; }, kPeer, false, false},
      {"a stale lease", [](auto& g) { return Handoff{g.buffer, g.lease - 1, 1}; }, kPeer, false, true},
      {"a later lease", [](auto& g) { return Handoff{g.buffer, g.lease + 1, 1}; }, kPeer, false, true},
      {"a buffer never made", [](auto& g) { return Handoff{g.buffer + 100, g.lease, 1}; }, kPeer, false, true},
      {"another peer", [&](auto& g) { return Handoff{g.buffer, g.lease, written}; }, kOtherPeer, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh SharedBuffers, so leases from earlier cases play no part.
    SharedBuffers buffers;
    auto grant = buffers.lend_for_body(kPeer, written);
    ASSERT_TRUE(grant);
    ASSERT_GE(grant->capacity, written);
    auto body = pattern(written, 3);
    write_as_peer(*grant, body);
    Handoff name = c.name(*grant);
    auto claim = buffers.take_body(c.claimant, name);
    EXPECT_EQ(claim.ok, c.accepted) << claim.refusal;
    if (claim.ok) {
      ASSERT_EQ(claim.bytes.size(), name.length);
      // What the peer wrote, then the buffer's untouched zeros.
      std::size_t shown = std::min<std::size_t>(name.length, written);
      EXPECT_TRUE(std::equal(claim.bytes.begin(), claim.bytes.begin() + shown, body.begin()));
      EXPECT_TRUE(std::all_of(claim.bytes.begin() + shown, claim.bytes.end(), [](auto b) { return b == 0; }));
    }
    // Once taken (or refused under its own name) the name is stale.
    auto again = buffers.take_body(kPeer, {grant->buffer, grant->lease, written});
    EXPECT_EQ(again.ok, c.lease_still_open);
    if (again.ok) {
      EXPECT_EQ(again.bytes, body);
    }
  }
}

TEST(SharedBuffers, ThePeerCanNeitherShrinkNorSealItsBuffer) {
  SharedBuffers buffers;
  auto grant = buffers.lend_for_body(kPeer, 1000);
  ASSERT_TRUE(grant);
  // A shrink fails with EPERM and adding a seal fails, so the peer can neither cut the file nor
  // lock its size.
  EXPECT_NE(ftruncate(grant->fd.get(), 10), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(fcntl(grant->fd.get(), F_ADD_SEALS, F_SEAL_GROW), 0);
  // Growing it is harmless: the host never reads past what it mapped itself.
  ASSERT_EQ(ftruncate(grant->fd.get(), static_cast<off_t>(grant->capacity * 2)), 0);
  // The file now holds twice the capacity, yet a length one past the capacity is refused.
  EXPECT_FALSE(buffers.take_body(kPeer, {grant->buffer, grant->lease, grant->capacity + 1}).ok);
  // The grown file is lent again, larger, without shrinking.
  auto next = buffers.lend_for_body(kPeer, grant->capacity + 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->buffer, grant->buffer);
  EXPECT_TRUE(buffers.take_body(kPeer, {next->buffer, next->lease, grant->capacity + 1}).ok);
}

TEST(SharedBuffers, BuffersAreReusedAndGrownNotMadePerCall) {
  SharedBuffers buffers;
  std::uint64_t first = 0;
  // Sizes rise to 40 MiB (40u << 20) and fall back to 0, and one buffer serves them all.
  for (std::uint64_t size : {100u, 5'000u, 3u << 20, 40u << 20, 1u << 20, 0u}) {
    auto grant = buffers.lend_for_body(kPeer, size);
    ASSERT_TRUE(grant) << size;
    if (!first) first = grant->buffer;
    EXPECT_EQ(grant->buffer, first) << size;
    EXPECT_GE(grant->capacity, size);
    auto body = pattern(size, static_cast<std::uint8_t>(size));
    write_as_peer(*grant, body);
    auto claim = buffers.take_body(kPeer, {grant->buffer, grant->lease, size});
    ASSERT_TRUE(claim.ok) << claim.refusal;
    EXPECT_EQ(claim.bytes, body);
  }
  EXPECT_EQ(buffers.buffer_count(kPeer), 1u);
}

TEST(SharedBuffers, CallsInFlightHoldBuffersOfTheirOwn) {
  SharedBuffers::Limits limits;
  limits.buffers_per_peer = 3;
  SharedBuffers buffers(limits);
  auto t0 = SharedBuffers::Clock::now();
  std::vector<SharedBuffers::Grant> grants;
  for (int i = 0; i < 3; i++) {
    // Every lend passes the same time, t0, so none of these leases counts as abandoned.
    auto grant = buffers.lend_for_body(kPeer, 64 << 10, t0);
    ASSERT_TRUE(grant);
    for (const auto& other : grants) EXPECT_NE(other.buffer, grant->buffer);
    write_as_peer(*grant, pattern(64 << 10, static_cast<std::uint8_t>(i)));
    grants.push_back(std::move(*grant));
  }
  // Every buffer is out: the next call goes the plain way, and another peer is not affected.
  EXPECT_FALSE(buffers.lend_for_body(kPeer, 10, t0 + 1s));
  EXPECT_TRUE(buffers.lend_for_body(kOtherPeer, 10, t0 + 1s));
  // Handed back out of order, each body is its own.
  for (int i : {2, 0, 1}) {
    auto claim = buffers.take_body(kPeer, {grants[i].buffer, grants[i].lease, 64 << 10});
    ASSERT_TRUE(claim.ok);
    EXPECT_EQ(claim.bytes, pattern(64 << 10, static_cast<std::uint8_t>(i)));
  }
  EXPECT_EQ(buffers.buffer_count(kPeer), 3u);
}

// Both leases are out and neither is old enough. One second short of abandoned_after the lend is
// refused, and at abandoned_after it succeeds with a buffer that is neither of the old ones.
TEST(SharedBuffers, AbandonedLeasesGiveWayOnlyWhenThePeerRunsShort) {
  SharedBuffers::Limits limits;
  limits.buffers_per_peer = 2;
  SharedBuffers buffers(limits);
  auto t0 = SharedBuffers::Clock::now();
  auto kept = buffers.lend_for_body(kPeer, 10, t0);
  auto abandoned = buffers.lend_for_body(kPeer, 10, t0);
  ASSERT_TRUE(kept && abandoned);
  EXPECT_FALSE(buffers.lend_for_body(kPeer, 10, t0 + limits.abandoned_after - 1s));
  auto fresh = buffers.lend_for_body(kPeer, 10, t0 + limits.abandoned_after);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->buffer, kept->buffer);
  EXPECT_NE(fresh->buffer, abandoned->buffer);
  // Both old leases went with their buffers: their names are stale now.
  EXPECT_FALSE(buffers.take_body(kPeer, {kept->buffer, kept->lease, 1}).ok);
  EXPECT_FALSE(buffers.take_body(kPeer, {abandoned->buffer, abandoned->lease, 1}).ok);
  EXPECT_TRUE(buffers.take_body(kPeer, {fresh->buffer, fresh->lease, 10}).ok);
}

TEST(SharedBuffers, RefusesWhatItWouldNotLend) {
  SharedBuffers::Limits limits;
  // largest bounds both bodies and answers: one byte over 1 MiB is refused either way, and exactly
  // 1 MiB is lent.
  limits.largest = 1 << 20;
  SharedBuffers buffers(limits);
  EXPECT_FALSE(buffers.lend_for_body(kPeer, (1 << 20) + 1));
  std::vector<std::uint8_t> big((1 << 20) + 1);
  EXPECT_FALSE(buffers.lend_answer(kPeer, big.data(), big.size()));
  EXPECT_TRUE(buffers.lend_for_body(kPeer, 1 << 20));
}

TEST(SharedBuffers, AnAnswerIsReadThroughItsDescriptorUntilReleased) {
  SharedBuffers buffers;
  auto answer = pattern(2'000'000, 9);
  // lend_answer puts the answer in a buffer and names it with the answer's full length.
  auto name = buffers.lend_answer(kPeer, answer.data(), answer.size());
  ASSERT_TRUE(name);
  EXPECT_EQ(name->length, answer.size());
  // A peer that has not seen this buffer asks for its descriptor under the answer's name.
  EXPECT_FALSE(buffers.descriptor(kOtherPeer, name->buffer, name->lease));
  // A descriptor is given only to the owning peer under the exact lease; a later lease number is
  // refused.
  EXPECT_FALSE(buffers.descriptor(kPeer, name->buffer, name->lease + 1));
  UniqueFd fd = buffers.descriptor(kPeer, name->buffer, name->lease);
  ASSERT_TRUE(fd);
  EXPECT_EQ(read_as_peer(fd.get(), answer.size()), answer);
  // An answer is not a body: its name cannot be handed back as one.
  EXPECT_FALSE(buffers.take_body(kPeer, *name).ok);
  // Release works once, and only for the owning peer; afterwards the descriptor is refused as
  // well.
  EXPECT_FALSE(buffers.release(kOtherPeer, name->buffer, name->lease));
  EXPECT_TRUE(buffers.release(kPeer, name->buffer, name->lease));
  EXPECT_FALSE(buffers.release(kPeer, name->buffer, name->lease));
  EXPECT_FALSE(buffers.descriptor(kPeer, name->buffer, name->lease));
  // The released buffer carries the next answer.
  auto next = buffers.lend_answer(kPeer, answer.data(), 10);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->buffer, name->buffer);
}

TEST(SharedBuffers, AForgottenPeerLeavesNothingBehind) {
  SharedBuffers buffers;
  auto grant = buffers.lend_for_body(kPeer, 10);
  ASSERT_TRUE(grant);
  // forget drops the peer's buffers and leases together.
  buffers.forget(kPeer);
  EXPECT_EQ(buffers.buffer_count(kPeer), 0u);
  EXPECT_FALSE(buffers.take_body(kPeer, {grant->buffer, grant->lease, 10}).ok);
  // The peer's own descriptor still maps what it had; the host's is gone.
  EXPECT_EQ(read_as_peer(grant->fd.get(), 10).size(), 10u);
}

// Four threads each make 100 calls, alternating a body lent and taken back with an answer read and
// released. Sizes run from 1000 up to 1000 + 7919 * 96 = 761,224 bytes.
TEST(SharedBuffers, ManyThreadsLendWriteAndTakeBack) {
  SharedBuffers buffers;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; i++) {
        std::size_t size = 1000 + 7919 * ((t * 100 + i) % 97);
        auto body = pattern(size, static_cast<std::uint8_t>(t * 16 + i));
        if (i % 2) {
          auto grant = buffers.lend_for_body(kPeer, size);
          if (!grant) continue;  // every buffer out: the plain way
          write_as_peer(*grant, body);
          auto claim = buffers.take_body(kPeer, {grant->buffer, grant->lease, size});
          if (!claim.ok || claim.bytes != body) wrong++;
        } else {
          auto name = buffers.lend_answer(kPeer, body.data(), body.size());
          if (!name) continue;
          UniqueFd fd = buffers.descriptor(kPeer, name->buffer, name->lease);
          if (!fd || read_as_peer(fd.get(), size) != body) wrong++;
          if (!buffers.release(kPeer, name->buffer, name->lease)) wrong++;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Each thread has at most one call out at a time, so no more than four buffers are kept.
  EXPECT_LE(buffers.buffer_count(kPeer), 4u);
}

TEST(SharedBuffers, ABodyIsReadWhereItLiesAndItsBufferStaysTheCallsUntilDropped) {
  SharedBuffers buffers;
  auto grant = buffers.lend_for_body(kPeer, 4096);
  ASSERT_TRUE(grant);
  auto body = pattern(4096, 5);
  write_as_peer(*grant, body);
  auto claim = buffers.take_body(kPeer, {grant->buffer, grant->lease, body.size()});
  ASSERT_TRUE(claim.ok);
  // lent() marks bytes that still belong to the shared buffer.
  EXPECT_TRUE(claim.bytes.lent());
  EXPECT_EQ(claim.bytes, body);
  // What the page writes later shows through: the bytes are not a copy.
  write_as_peer(*grant, pattern(4096, 6));
  EXPECT_EQ(claim.bytes, pattern(4096, 6));
  // While the command holds it, neither a new lend nor a guessed name reaches the buffer.
  auto other = buffers.lend_for_body(kPeer, 10);
  ASSERT_TRUE(other);
  EXPECT_NE(other->buffer, grant->buffer);
  EXPECT_FALSE(buffers.descriptor(kPeer, grant->buffer, grant->lease));
  EXPECT_FALSE(buffers.release(kPeer, grant->buffer, grant->lease));
  // A copy of the bytes holds it as well; the last one to go frees it for the next call.
  RawBytes kept = claim.bytes;
  claim = {};
  // claim is cleared, but kept still holds the buffer, so this lend gets a buffer other than
  // grant's.
  EXPECT_NE(buffers.lend_for_body(kPeer, 10)->buffer, grant->buffer);
  kept = {};
  EXPECT_EQ(buffers.lend_for_body(kPeer, 10)->buffer, grant->buffer);
}

TEST(SharedBuffers, AForgottenPeersBodyStaysReadableUntilTheCommandIsDone) {
  SharedBuffers buffers;
  auto grant = buffers.lend_for_body(kPeer, 4096);
  ASSERT_TRUE(grant);
  write_as_peer(*grant, pattern(4096, 1));
  auto claim = buffers.take_body(kPeer, {grant->buffer, grant->lease, 4096});
  ASSERT_TRUE(claim.ok);
  // buffer_count drops to 0 at once, yet the claimed bytes still read the pattern.
  buffers.forget(kPeer);
  EXPECT_EQ(buffers.buffer_count(kPeer), 0u);
  EXPECT_EQ(claim.bytes, pattern(4096, 1));
}

TEST(SharedBuffers, AnswerRoomIsNamedOnlyOnceForItsOwnPeer) {
  SharedBuffers buffers;
  SharedBuffers elsewhere;
  // The room is a writable, lent RawBytes of the size asked for. shrink_to then sets the length
  // that hand_over will name, here 90,000 of 100,000.
  auto room = buffers.lend_answer_room(kPeer, 100'000);
  ASSERT_TRUE(room);
  ASSERT_TRUE(room->lent());
  ASSERT_EQ(room->size(), 100'000u);
  auto answer = pattern(100'000, 4);
  std::memcpy(room->data(), answer.data(), answer.size());
  room->shrink_to(90'000);

  // hand_over refuses another peer, another SharedBuffers, bytes that were never lent, and a
  // second hand-over of the same room.
  EXPECT_FALSE(buffers.hand_over(kOtherPeer, *room));
  EXPECT_FALSE(elsewhere.hand_over(kPeer, *room));
  EXPECT_FALSE(buffers.hand_over(kPeer, RawBytes(answer)));
  auto name = buffers.hand_over(kPeer, *room);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->length, 90'000u);
  EXPECT_FALSE(buffers.hand_over(kPeer, *room));
  // Handed over, the buffer is the page's to read until it releases it, whatever the host drops.
  room.reset();
  UniqueFd fd = buffers.descriptor(kPeer, name->buffer, name->lease);
  ASSERT_TRUE(fd);
  auto read = read_as_peer(fd.get(), 90'000);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), answer.begin()));
  EXPECT_TRUE(buffers.release(kPeer, name->buffer, name->lease));
}

TEST(SharedBuffers, RoomNeverHandedOverIsFreeAgainWhenDropped) {
  SharedBuffers buffers;
  std::uint64_t first = 0;
  {
    auto room = buffers.lend_answer_room(kPeer, 1000);
    ASSERT_TRUE(room);
    auto grant = buffers.lend_for_body(kPeer, 1000);  // the room's buffer is busy meanwhile
    ASSERT_TRUE(grant);
    first = grant->buffer;
    // The claim of zero bytes is discarded at once, so this buffer is free again when the block
    // ends, as is the room's.
    buffers.take_body(kPeer, {grant->buffer, grant->lease, 0});
  }
  EXPECT_EQ(buffers.buffer_count(kPeer), 2u);
  auto a = buffers.lend_for_body(kPeer, 10);
  auto b = buffers.lend_for_body(kPeer, 10);
  ASSERT_TRUE(a && b);
  // Both buffers are free, so the two lends take both of them, one being the grant's, and no third
  // buffer is made.
  EXPECT_TRUE(a->buffer == first || b->buffer == first);
  EXPECT_EQ(buffers.buffer_count(kPeer), 2u);
}

TEST(SharedBuffers, TrimGivesBackOnlyBuffersIdleForAWhile) {
  SharedBuffers::Limits limits;
  SharedBuffers buffers(limits);
  auto idle = buffers.lend_for_body(kPeer, 10);
  auto lent = buffers.lend_for_body(kPeer, 10);
  auto busy = buffers.lend_for_body(kOtherPeer, 10);
  ASSERT_TRUE(idle && lent && busy);
  auto t0 = SharedBuffers::Clock::now();
  ASSERT_TRUE(buffers.release(kPeer, idle->buffer, idle->lease));
  auto claim = buffers.take_body(kOtherPeer, {busy->buffer, busy->lease, 10});
  ASSERT_TRUE(claim.ok);
  // trim answers how many buffers remain across all peers. That is 3 (the idle buffer, the lent
  // one and the claimed one) until idle_after has passed, then 2.
  EXPECT_EQ(buffers.trim(t0 + limits.idle_after / 2), 3u);
  EXPECT_EQ(buffers.trim(t0 + limits.idle_after + 1s), 2u);
  EXPECT_EQ(buffers.buffer_count(kPeer), 1u);
  // The lease still out and the body a command holds keep their buffers.
  EXPECT_TRUE(buffers.release(kPeer, lent->buffer, lent->lease));
  EXPECT_EQ(claim.bytes.size(), 10u);
  EXPECT_EQ(buffers.buffer_count(kOtherPeer), 1u);
}

}  // namespace
}  // namespace kivo::platform
