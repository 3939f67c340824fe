#include <gtest/gtest.h>

#include <cmath>

#include "noise_floor.h"

namespace mouthcues {
namespace {

// A tone of `level` peak for the first half, exact zeros for the second.
std::vector<std::int16_t> tone_then_silence(int level) {
  std::vector<std::int16_t> samples(16000, 0);
  for (int i = 0; i < 8000; ++i) samples[i] = std::int16_t(std::lround(level * std::sin(i * 0.2)));
  return samples;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  double energy = 0;
  for (std::size_t i = from; i < to; ++i) energy += double(samples[i]) * samples[i];
  return std::sqrt(energy / double(to - from));
}

TEST(NoiseFloor, SitsFortyDecibelsUnderTheLoudPartsTheSameOnEveryRun) {
  for (int level : {1000, 10000}) {
    auto samples = tone_then_silence(level);
    auto heard = with_noise_floor(samples, 16000);
    ASSERT_EQ(heard.size(), samples.size());
    EXPECT_EQ(heard, with_noise_floor(samples, 16000));
    double loud = rms(samples, 0, 8000), floor = rms(heard, 8000, 16000);
    EXPECT_GT(floor, 0);
    EXPECT_NEAR(20 * std::log10(floor / loud), -40, 3) << level;
    // The tone itself is only touched by the same faint noise.
    EXPECT_LT(rms(heard, 0, 8000) / loud, 1.01);
  }
}

TEST(NoiseFloor, SilenceAndNothingStayAsTheyAre) {
  std::vector<std::int16_t> silence(16000, 0);
  EXPECT_EQ(with_noise_floor(silence, 16000), silence);
  EXPECT_TRUE(with_noise_floor({}, 16000).empty());
  // Full scale stays in range.
  std::vector<std::int16_t> loud(1600, 32767);
  for (auto sample : with_noise_floor(loud, 16000)) EXPECT_GE(sample, 32767 - 2000);
}

}  // namespace
}  // namespace mouthcues
