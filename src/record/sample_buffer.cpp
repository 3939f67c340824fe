/*
 * Appends mono samples under a lock that copy() also takes, so the capture thread may push while
 * another thread copies.
 */
#include "record/sample_buffer.h"

#include <algorithm>

namespace kivo {

void SampleBuffer::push(std::span<const std::int16_t> block, std::uint16_t channels) {
  std::lock_guard guard(lock_);
  // push never lets the buffer pass limit_, so this subtraction cannot wrap.
  std::size_t room = limit_ - samples_.size();
  if (channels <= 1) {
    std::size_t n = std::min(room, block.size());
    samples_.insert(samples_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    return;
  }
  // Each step uses one frame and one slot of room: with 2 channels and block {10, 20, 7}, the
  // frames give (10+20)/2 = 15 and then 7.
  for (std::size_t at = 0; at < block.size() && room > 0; at += channels, --room) {
    std::size_t count = std::min<std::size_t>(channels, block.size() - at);
    std::int32_t sum = 0;  // at most 65535 samples of at most 32768: no overflow
    for (std::size_t i = 0; i < count; ++i) sum += block[at + i];
    samples_.push_back(static_cast<std::int16_t>(sum / static_cast<std::int32_t>(count)));
  }
}

std::vector<std::int16_t> SampleBuffer::copy() const {
  std::lock_guard guard(lock_);
  return samples_;
}

}  // namespace kivo
