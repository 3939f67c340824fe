#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "phone_sound.h"

namespace mouthcues {
namespace {

std::vector<std::int16_t> tone(double hz, std::size_t count, std::uint32_t rate = 16000) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = std::int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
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

TEST(PhoneSound, EachPhoneIsMeasuredOverItsOwnSpan) {
  // 0.1 s of a low tone, then 0.1 s of a high one; a phone past the end measures nothing.
  auto samples = tone(500, 1600);
  auto high = tone(4000, 1600);
  samples.insert(samples.end(), high.begin(), high.end());
  std::vector<Phone> phones = {{"AA", 0, 0.1}, {"S", 0.1, 0.2}, {"SIL", 0.2, 0.3}};
  measure_phones(samples, 16000, phones);
  EXPECT_NEAR(phones[0].mean_hz, 500, 20);
  EXPECT_NEAR(phones[1].mean_hz, 4000, 80);
  EXPECT_EQ(phones[2].mean_hz, 0);
}

}  // namespace
}  // namespace mouthcues
