// A take's samples: signed 16-bit mono, shared by the recording and the capture thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace kivo {

// The most mono samples a take file's 32-bit size fields can describe.
inline constexpr std::size_t kMaxTakeSamples = (0xFFFFFFFFull - 36) / 2;

class SampleBuffer {
 public:
  explicit SampleBuffer(std::size_t limit = kMaxTakeSamples) : limit_(limit) {}

  // Mixes a block of interleaved samples to one channel and appends it. Each frame of
  // `channels` samples (the last one shorter when the block ends early) becomes the mean of
  // its samples, truncated toward zero. A take that reaches the limit stops growing.
  void push(std::span<const std::int16_t> block, std::uint16_t channels);

  std::vector<std::int16_t> copy() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::int16_t> samples_;
  std::size_t limit_;
};

}  // namespace kivo
