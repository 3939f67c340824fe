/*
 * Adds a faint triangular noise under a copy of the samples, scaled to the recording's loud level,
 * with a fixed seed so every run adds the same noise.
 */
#include "noise_floor.h"

#include <algorithm>

#include "phone_sound.h"

namespace mouthcues {

std::vector<std::int16_t> with_noise_floor(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  std::vector<std::int16_t> out(samples);
  // Example: a loud level of 1000 gives a peak of 25. A loud level under 40 also truncates to 0,
  // and the copy is returned unchanged.
  const int peak = int(loud_level(samples, rate) * kNoiseFloor);
  if (peak <= 0) return out;
  std::uint32_t state = 1;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;  // a plain linear congruential generator
    return int((state >> 16) % std::uint32_t(peak + 1));
  };
  for (auto& sample : out) {
    // The difference of two uniform draws from 0 to peak is triangular over -peak to peak, and
    // most likely near 0.
    int noise = uniform() - uniform();
    sample = std::int16_t(std::clamp(int(sample) + noise, -32768, 32767));
  }
  return out;
}

}  // namespace mouthcues
