#include "noise_floor.h"

#include <algorithm>
#include <cmath>

namespace mouthcues {

namespace {

double loudness(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  const std::size_t frame = std::max<std::size_t>(1, rate / 100);
  std::vector<double> levels;
  for (std::size_t at = 0; at + frame <= samples.size(); at += frame) {
    double energy = 0;
    for (std::size_t i = at; i < at + frame; ++i) energy += double(samples[i]) * samples[i];
    levels.push_back(std::sqrt(energy / double(frame)));
  }
  if (levels.empty()) return 0;
  auto loud = levels.begin() + std::ptrdiff_t(levels.size() * 95 / 100);
  std::nth_element(levels.begin(), loud, levels.end());
  return *loud;
}

}  // namespace

std::vector<std::int16_t> with_noise_floor(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  std::vector<std::int16_t> out(samples);
  const int peak = int(loudness(samples, rate) * kNoiseFloor);
  if (peak <= 0) return out;
  std::uint32_t state = 1;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;  // a plain linear congruential generator
    return int((state >> 16) % std::uint32_t(peak + 1));
  };
  for (auto& sample : out) {
    int noise = uniform() - uniform();
    sample = std::int16_t(std::clamp(int(sample) + noise, -32768, 32767));
  }
  return out;
}

}  // namespace mouthcues
