#include "platform/shared_buffers.h"


#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace kivo::platform {

namespace {

// Buffers grow in whole mebibytes, and by half again at least, so a document that grows a
// little on every save does not remap its buffer every time.
constexpr std::uint64_t kGrain = std::uint64_t{1} << 20;

std::uint64_t capacity_for(std::uint64_t size, std::uint64_t current) {
  std::uint64_t wanted = std::max({size, current + current / 2, kGrain});
  return (wanted + kGrain - 1) / kGrain * kGrain;
}

// The size the system gives the file now; what the host may read, whatever the peer claims.
std::uint64_t real_size(int fd) {
  struct stat info{};
  return fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool sealed_against_shrinking(int fd) {
  int seals = fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & F_SEAL_SHRINK) && (seals & F_SEAL_SEAL);
}

// The file may only grow; a peer that grew it already leaves it as it is.
bool grow_file(int fd, std::uint64_t capacity) {
  if (real_size(fd) >= capacity) return true;
  return ftruncate(fd, static_cast<off_t>(capacity)) == 0;
}

// Populated at once: the system fills the pages in one go, far faster than a fault per page
// when the first body is written, and they then stay in place for every later call.
std::uint8_t* map_file(int fd, std::uint64_t capacity) {
  void* map = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(map);
}

}  // namespace

struct SharedBuffers::Buffer {
  std::uint64_t id = 0;
  UniqueFd fd;
  std::uint8_t* map = nullptr;
  std::uint64_t capacity = 0;
  // Changed under the lock, but for a busy buffer's holder setting it free when done.
  std::atomic<State> state = State::free;
  std::uint64_t lease = 0;
  Clock::time_point lent_at;
  std::atomic<Clock::rep> freed_at{0};

  void set_free(Clock::time_point now = Clock::now()) {
    freed_at = now.time_since_epoch().count();
    state = State::free;
  }

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (map) munmap(map, capacity);
  }

  // A sealed memory file of `capacity` bytes, mapped; false when the system refuses.
  bool make(std::uint64_t wanted) {
    fd = UniqueFd(memfd_create("kivo-bridge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return false;
    // Sealed before anyone else sees it: no one can shrink the file under a mapping (which
    // would fault the reader) or add seals of their own (which would stop it growing).
    if (!grow_file(fd.get(), wanted) || fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) return false;
    map = map_file(fd.get(), wanted);
    if (!map) return false;
    capacity = wanted;
    return true;
  }

  bool grow(std::uint64_t wanted) {
    if (!grow_file(fd.get(), wanted)) return false;
    std::uint8_t* bigger = map_file(fd.get(), wanted);
    if (!bigger) return false;
    munmap(map, capacity);
    map = bigger;
    capacity = wanted;
    return true;
  }
};

// Holds a busy buffer for the bytes lent out of it: a body a command reads, or room an answer is
// written into. The buffer is free again when the last holder goes, unless it was handed over.
class SharedBuffers::Lease : public Lender {
 public:
  Lease(const SharedBuffers& owner, Peer peer, BufferPtr buffer, Freed freed = {}, Freed held = {})
      : owner_(&owner), peer_(peer), buffer_(std::move(buffer)), freed_(std::move(freed)), held_(std::move(held)) {}
  ~Lease() override {
    if (!handed_over_) buffer_->set_free();
    if (freed_) freed_();
  }
  void held_past_answer() override {
    if (Freed held = std::exchange(held_, {})) held();
  }
  bool lent_by(const SharedBuffers& owner, Peer peer) const { return owner_ == &owner && peer_ == peer; }
  const BufferPtr& buffer() const { return buffer_; }
  bool handed_over_ = false;  // set under the owner's lock

 private:
  const SharedBuffers* owner_;
  Peer peer_;
  BufferPtr buffer_;
  Freed freed_;
  Freed held_;
};

SharedBuffers::SharedBuffers(Limits limits) : limits_(limits) {}
SharedBuffers::~SharedBuffers() = default;

SharedBuffers::BufferPtr SharedBuffers::find(Peer peer, std::uint64_t buffer) const {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return nullptr;
  for (const auto& b : it->second)
    if (b->id == buffer) return b;
  return nullptr;
}

void SharedBuffers::retire(Peer peer, const BufferPtr& buffer) {
  auto& buffers = peers_[peer];
  std::erase(buffers, buffer);
}

SharedBuffers::BufferPtr SharedBuffers::lend(Peer peer, std::uint64_t size, State state, Clock::time_point now) {
  if (size > limits_.largest) return nullptr;
  auto& buffers = peers_[peer];

  // The smallest free buffer that is large enough; else the largest free one, grown.
  BufferPtr chosen;
  for (const auto& b : buffers) {
    if (b->state != State::free) continue;
    if (!chosen) {
      chosen = b;
      continue;
    }
    bool fits = b->capacity >= size, chosen_fits = chosen->capacity >= size;
    if (fits ? (!chosen_fits || b->capacity < chosen->capacity) : (!chosen_fits && b->capacity > chosen->capacity))
      chosen = b;
  }
  if (chosen && chosen->capacity < size && !chosen->grow(capacity_for(size, chosen->capacity))) {
    // A buffer that cannot grow is no use to anyone: a new one takes its place.
    std::erase(buffers, chosen);
    chosen = nullptr;
  }

  if (!chosen) {
    if (buffers.size() >= limits_.buffers_per_peer) {
      // Leases never handed back are given up on; their buffers go (a peer may still hold a
      // mapping of one, but no one lends it again).
      std::erase_if(buffers, [&](const BufferPtr& b) {
        return (b->state == State::body || b->state == State::answer) && now - b->lent_at >= limits_.abandoned_after;
      });
      if (buffers.size() >= limits_.buffers_per_peer) return nullptr;
    }
    auto made = std::make_shared<Buffer>();
    if (!made->make(capacity_for(size, 0))) return nullptr;
    made->id = next_buffer_++;
    buffers.push_back(made);
    chosen = made;
  }
  chosen->state = state;
  chosen->lease = next_lease_++;
  chosen->lent_at = now;
  return chosen;
}

std::optional<SharedBuffers::Grant> SharedBuffers::lend_for_body(Peer peer, std::uint64_t size, Clock::time_point now) {
  std::lock_guard hold(lock_);
  BufferPtr buffer = lend(peer, size, State::body, now);
  if (!buffer) return std::nullopt;
  UniqueFd copy(fcntl(buffer->fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) {
    buffer->set_free();
    return std::nullopt;
  }
  return Grant{buffer->id, buffer->lease, buffer->capacity, std::move(copy)};
}

SharedBuffers::Claim SharedBuffers::take_body(Peer peer, const Handoff& handoff, Freed freed, Freed held) {
  BufferPtr buffer;
  {
    std::lock_guard hold(lock_);
    buffer = find(peer, handoff.buffer);
    if (!buffer) return {false, {}, "no such buffer"};
    if (buffer->state != State::body || buffer->lease != handoff.lease) return {false, {}, "stale lease"};
    if (handoff.length > buffer->capacity || handoff.length > real_size(buffer->fd.get())) {
      buffer->set_free();
      return {false, {}, "length past the end"};
    }
    if (!sealed_against_shrinking(buffer->fd.get())) {
      retire(peer, buffer);
      return {false, {}, "unsealed buffer"};
    }
    buffer->state = State::busy;
  }
  auto length = static_cast<std::size_t>(handoff.length);
  return {true,
          RawBytes({buffer->map, length}, std::make_shared<Lease>(*this, peer, buffer, std::move(freed), std::move(held))),
          {}, buffer->id};
}

SharedBuffers::Claim SharedBuffers::adopt_body(Peer peer, UniqueFd file, std::uint64_t length, Freed freed,
                                               Freed held, Clock::time_point now) {
  struct stat info{};
  if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {false, {}, "not a memory file"};
  const int seals = fcntl(file.get(), F_GET_SEALS);
  // Sealed against shrinking (a mapping then never faults) and against further seals (none can
  // stop the host writing answers into it); never against writing, which answers need.
  if (seals < 0 || !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_SEAL) || (seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)))
    return {false, {}, "unsealed buffer"};
  const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (length > size) return {false, {}, "length past the end"};
  if (size > limits_.largest) return {false, {}, "buffer too large"};

  auto made = std::make_shared<Buffer>();
  made->fd = std::move(file);
  made->map = map_file(made->fd.get(), size);
  if (!made->map) return {false, {}, "buffer cannot be mapped"};
  made->capacity = size;

  std::lock_guard hold(lock_);
  auto& buffers = peers_[peer];
  if (buffers.size() >= limits_.buffers_per_peer) {
    std::erase_if(buffers, [&](const BufferPtr& b) {
      return (b->state == State::body || b->state == State::answer) && now - b->lent_at >= limits_.abandoned_after;
    });
    if (buffers.size() >= limits_.buffers_per_peer) return {false, {}, "too many buffers"};
  }
  made->id = next_buffer_++;
  made->state = State::busy;
  made->lease = next_lease_++;
  made->lent_at = now;
  buffers.push_back(made);
  auto bytes = static_cast<std::size_t>(length);
  return {true,
          RawBytes({made->map, bytes}, std::make_shared<Lease>(*this, peer, made, std::move(freed), std::move(held))),
          {}, made->id};
}

std::optional<SharedBuffers::Grant> SharedBuffers::lend_again(Peer peer, std::uint64_t buffer, Clock::time_point now,
                                                              bool descriptor) {
  std::lock_guard hold(lock_);
  BufferPtr found = find(peer, buffer);
  if (!found || found->state != State::free) return std::nullopt;
  UniqueFd copy;
  if (descriptor && !(copy = UniqueFd(fcntl(found->fd.get(), F_DUPFD_CLOEXEC, 0)))) return std::nullopt;
  found->state = State::body;
  found->lease = next_lease_++;
  found->lent_at = now;
  return Grant{found->id, found->lease, found->capacity, std::move(copy)};
}

std::optional<RawBytes> SharedBuffers::lend_answer_room(Peer peer, std::size_t size, Clock::time_point now) {
  std::lock_guard hold(lock_);
  // Busy while it is written: no name the peer guesses can free or grow it meanwhile.
  BufferPtr buffer = lend(peer, size, State::busy, now);
  if (!buffer) return std::nullopt;
  return RawBytes({buffer->map, size}, std::make_shared<Lease>(*this, peer, buffer));
}

std::optional<Handoff> SharedBuffers::hand_over(Peer peer, const RawBytes& answer) {
  auto* lease = dynamic_cast<Lease*>(answer.lender());
  if (!lease || !lease->lent_by(*this, peer)) return std::nullopt;
  std::lock_guard hold(lock_);
  const BufferPtr& buffer = lease->buffer();
  // Only room still held and lent for an answer, once, and only bytes that lie inside it.
  if (lease->handed_over_ || buffer->state != State::busy || answer.data() != buffer->map ||
      answer.size() > buffer->capacity || !find(peer, buffer->id))
    return std::nullopt;
  lease->handed_over_ = true;
  buffer->state = State::answer;
  return Handoff{buffer->id, buffer->lease, answer.size()};
}

std::optional<Handoff> SharedBuffers::lend_answer(Peer peer, const std::uint8_t* data, std::size_t size,
                                                  Clock::time_point now) {
  std::optional<RawBytes> room = lend_answer_room(peer, size, now);
  if (!room) return std::nullopt;
  if (size) std::memcpy(room->data(), data, size);
  return hand_over(peer, *room);
}

UniqueFd SharedBuffers::descriptor(Peer peer, std::uint64_t buffer, std::uint64_t lease) const {
  std::lock_guard hold(lock_);
  BufferPtr found = find(peer, buffer);
  if (!found || found->lease != lease || (found->state != State::body && found->state != State::answer))
    return UniqueFd();
  return UniqueFd(fcntl(found->fd.get(), F_DUPFD_CLOEXEC, 0));
}

bool SharedBuffers::release(Peer peer, std::uint64_t buffer, std::uint64_t lease) {
  std::lock_guard hold(lock_);
  BufferPtr found = find(peer, buffer);
  if (!found || found->lease != lease || (found->state != State::body && found->state != State::answer))
    return false;
  found->set_free();
  return true;
}

void SharedBuffers::forget(Peer peer) {
  std::lock_guard hold(lock_);
  peers_.erase(peer);
}

std::size_t SharedBuffers::trim(Clock::time_point now) {
  std::lock_guard hold(lock_);
  std::size_t left = 0;
  const Clock::rep idle_since = (now - limits_.idle_after).time_since_epoch().count();
  for (auto it = peers_.begin(); it != peers_.end();) {
    std::erase_if(it->second, [&](const BufferPtr& b) { return b->state == State::free && b->freed_at <= idle_since; });
    left += it->second.size();
    it = it->second.empty() ? peers_.erase(it) : std::next(it);
  }
  return left;
}

std::size_t SharedBuffers::buffer_count(Peer peer) const {
  std::lock_guard hold(lock_);
  auto it = peers_.find(peer);
  return it == peers_.end() ? 0 : it->second.size();
}

}  // namespace kivo::platform
