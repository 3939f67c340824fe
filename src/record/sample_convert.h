// The microphone's sample formats turned into signed 16-bit samples, and the callbacks that
// the capture thread calls with each block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "record/sample_buffer.h"

namespace kivo {

// 0 gives -32768, 32768 gives 0, 65535 gives 32767.
std::int16_t sample_from_u16(std::uint16_t v);
// Clamped to [-1, 1], scaled by 32767 and truncated toward zero; NaN gives 0.
std::int16_t sample_from_f32(float x);

// What the data callback holds: its share of the take and the device's channel count.
struct CaptureTarget {
  std::shared_ptr<SampleBuffer> samples;
  std::uint16_t channels = 1;
};

void on_input_i16(std::span<const std::int16_t> block, const CaptureTarget& target);
void on_input_u16(std::span<const std::uint16_t> block, const CaptureTarget& target);
void on_input_f32(std::span<const float> block, const CaptureTarget& target);

}  // namespace kivo
