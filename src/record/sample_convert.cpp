/*
 * Converts each device sample format to signed 16-bit and hands every block to the capture
 * target's buffer, which mixes it to mono.
 */
#include "record/sample_convert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo {

std::int16_t sample_from_u16(std::uint16_t v) { return static_cast<std::int16_t>(static_cast<int>(v) - 32768); }

std::int16_t sample_from_f32(float x) {
  // Checked first because std::clamp passes NaN through, and casting NaN to an integer is
  // undefined.
  if (std::isnan(x)) return 0;
  // The cast truncates toward zero.
  return static_cast<std::int16_t>(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
}

void on_input_i16(std::span<const std::int16_t> block, const CaptureTarget& target) {
  target.samples->push(block, target.channels);
}

void on_input_u16(std::span<const std::uint16_t> block, const CaptureTarget& target) {
  // A fresh vector per block, the same length as the block, so push sees the same interleaving of
  // channels.
  std::vector<std::int16_t> converted(block.size());
  std::transform(block.begin(), block.end(), converted.begin(), sample_from_u16);
  target.samples->push(converted, target.channels);
}

void on_input_f32(std::span<const float> block, const CaptureTarget& target) {
  std::vector<std::int16_t> converted(block.size());
  std::transform(block.begin(), block.end(), converted.begin(), sample_from_f32);
  target.samples->push(converted, target.channels);
}

}  // namespace kivo
