// The bytes of a raw body or a raw answer: a vector of the call's own, or a view into a buffer
// lent out of shared memory, which stays lent for as long as any copy of these bytes lives.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kivo::platform {

using Bytes = std::vector<std::uint8_t>;

// What keeps lent bytes valid. Its owner gives the buffer back when the last holder goes.
class Lender {
 public:
  virtual ~Lender() = default;
  // The bytes are kept past the call's answer: the answer need not wait for them.
  virtual void held_past_answer() {}
};

class RawBytes {
 public:
  RawBytes() = default;
  RawBytes(Bytes owned) : owned_(std::move(owned)) {}  // NOLINT: bytes of the call's own
  RawBytes(std::span<std::uint8_t> lent, std::shared_ptr<Lender> lender)
      : lent_(lent), lender_(std::move(lender)) {}

  std::uint8_t* data() { return lender_ ? lent_.data() : owned_.data(); }
  const std::uint8_t* data() const { return lender_ ? lent_.data() : owned_.data(); }
  std::size_t size() const { return lender_ ? lent_.size() : owned_.size(); }
  bool empty() const { return size() == 0; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  std::span<const std::uint8_t> view() const { return {data(), size()}; }

  // Keeps the first `size` bytes (no more than there are).
  void shrink_to(std::size_t size);
  // The bytes in a vector of their own: moved out when owned, copied out of a lent buffer.
  Bytes take() &&;

  bool lent() const { return lender_ != nullptr; }
  // Says that these bytes will be kept after the call has answered (a child still reads them,
  // say), so the answer goes at once and their buffer comes back to the page once they go.
  void hold_past_answer() const {
    if (lender_) lender_->held_past_answer();
  }
  Lender* lender() const { return lender_.get(); }

  friend bool operator==(const RawBytes& a, const Bytes& b);

 private:
  Bytes owned_;
  std::span<std::uint8_t> lent_;
  std::shared_ptr<Lender> lender_;
};

}  // namespace kivo::platform
