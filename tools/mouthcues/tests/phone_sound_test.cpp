#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "phone_sound.h"

namespace mouthcues {
namespace {

std::vector<std::int16_t> tone(double hz, std::size_t count, double peak = 8000, std::uint32_t rate = 16000) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = std::int16_t(std::lround(peak * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
  return samples;
}

TEST(PhoneSound, ATonesMeanFrequencyIsItsOwn) {
  for (double hz : {300.0, 1000.0, 2500.0, 6000.0}) {
    auto samples = tone(hz, 1600);
    EXPECT_NEAR(mean_frequency(samples.data(), samples.size(), 16000), hz, hz * 0.02) << hz;
  }
}

TEST(PhoneSound, SilenceAndEmptySpansMeasureZero) {
  std::vector<std::int16_t> zeros(800, 0);
  EXPECT_EQ(mean_frequency(zeros.data(), zeros.size(), 16000), 0);
  EXPECT_EQ(mean_frequency(zeros.data(), 0, 16000), 0);
  EXPECT_EQ(mean_frequency(zeros.data(), 1, 16000), 0);
}

TEST(PhoneSound, TheLoudLevelIsTheLoudPartsNotTheAverage) {
  // A tenth of the recording loud, the rest 20 dB under it: the loud parts set the level.
  auto samples = tone(500, 16000, 800);
  auto loud = tone(500, 1700, 8000);
  samples.insert(samples.end(), loud.begin(), loud.end());
  EXPECT_NEAR(loud_level(samples, 16000), 8000 / std::sqrt(2.0), 60);
  EXPECT_EQ(loud_level(std::vector<std::int16_t>(100, 0), 16000), 0);
  EXPECT_EQ(loud_level({}, 16000), 0);
}

TEST(PhoneSound, EachPhoneIsMeasuredOverItsOwnSpan) {
  // 0.2 s of a loud low tone, then 0.1 s of a high one 20 dB under it; a phone past the end
  // measures nothing.
  auto samples = tone(500, 3200);
  auto high = tone(4000, 1600, 800);
  samples.insert(samples.end(), high.begin(), high.end());
  std::vector<Phone> phones = {{"AA", 0, 0.2}, {"S", 0.2, 0.3}, {"SIL", 0.3, 0.4}};
  measure_phones(samples, 16000, phones);
  EXPECT_NEAR(phones[0].mean_hz, 500, 20);
  EXPECT_NEAR(phones[0].level_db, 0, 0.5);
  EXPECT_NEAR(phones[1].mean_hz, 4000, 80);
  EXPECT_NEAR(phones[1].level_db, -20, 0.5);
  EXPECT_EQ(phones[2].mean_hz, 0);
  EXPECT_LT(phones[2].level_db, -100);
}

}  // namespace
}  // namespace mouthcues
