/*
 * Drives the format callbacks on_input_i16, on_input_u16 and on_input_f32 and checks the mono
 * samples they append to a CaptureTarget's SampleBuffer. The cases cover mixing by channel count,
 * format conversion, the order of blocks and the cap on a take's length. The cap is checked
 * against the 32-bit size fields of a WAV header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "record/sample_convert.h"

namespace kivo {
namespace {

// One block through a format's data callback, with the device's channel count, and the mono
// samples that the take must hold afterwards.
struct Case {
  std::string name;
  std::uint16_t channels;
  std::variant<std::vector<std::int16_t>, std::vector<std::uint16_t>, std::vector<float>> block;
  std::vector<std::int16_t> mono;
};

// Non-finite inputs for the f32 clipping and NaN cases.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(Samples, ConvertAndMixToOneChannel) {
  // Worked cases: the stereo frame {-3, 0} has a mean of -1.5 and gives -1; with three channels
  // the short frame {-5, 2} also has a mean of -1.5 and gives -1; u16 {0, 65535} maps to -32768
  // and 32767, a mean of -0.5, giving 0; f32 0.25 × 32767 = 8191.75 gives 8191, and -1.0 gives
  // -32767, not -32768.
  const std::vector<Case> cases{
      {"i16 mono passes unchanged", 1, std::vector<std::int16_t>{0, -32768, 32767, 5, -5}, {0, -32768, 32767, 5, -5}},
      {"channel count 0 counts as mono", 0, std::vector<std::int16_t>{7, -7}, {7, -7}},
      {"i16 stereo mean truncates toward zero", 2, std::vector<std::int16_t>{-3, 0, 3, 0, -1, 0}, {-1, 1, 0}},
      {"i16 stereo full scale", 2, std::vector<std::int16_t>{32767, 32767, -32768, -32768}, {32767, -32768}},
      {"odd count ends in a shorter frame", 2, std::vector<std::int16_t>{10, 20, -7}, {15, -7}},
      {"three channels, two left over", 3, std::vector<std::int16_t>{3, 3, 3, -5, 2}, {3, -1}},
      {"empty block", 2, std::vector<std::int16_t>{}, {}},
      {"u16 flips the top bit", 1, std::vector<std::uint16_t>{0, 32768, 65535, 32769}, {-32768, 0, 32767, 1}},
      {"u16 stereo", 2, std::vector<std::uint16_t>{0, 65535, 32768, 32768}, {0, 0}},
      {"f32 scales by 32767 and truncates", 1, std::vector<float>{0.5f, -0.5f, 0.0f, 1.0f, -1.0f}, {16383, -16383, 0, 32767, -32767}},
      {"f32 clips beyond full scale", 1, std::vector<float>{1.5f, -1.5f, kInf, -kInf}, {32767, -32767, 32767, -32767}},
      {"f32 NaN gives 0", 1, std::vector<float>{kNaN}, {0}},
      {"f32 stereo", 2, std::vector<float>{1.0f, -1.0f, 0.5f, 0.5f, 0.25f}, {0, 16383, 8191}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh buffer, so no samples carry over between cases.
    CaptureTarget target{std::make_shared<SampleBuffer>(), c.channels};
    std::visit(
        [&](const auto& block) {
          using Sample = typename std::decay_t<decltype(block)>::value_type;
          if constexpr (std::is_same_v<Sample, std::int16_t>) on_input_i16(block, target);
          if constexpr (std::is_same_v<Sample, std::uint16_t>) on_input_u16(block, target);
          if constexpr (std::is_same_v<Sample, float>) on_input_f32(block, target);
        },
        c.block);
    EXPECT_EQ(target.samples->copy(), c.mono) << c.name;
  }
}

TEST(Samples, BlocksAppendInTheOrderTheyArrive) {
  CaptureTarget target{std::make_shared<SampleBuffer>(), 1};
  on_input_i16(std::vector<std::int16_t>{1, 2}, target);
  on_input_f32(std::vector<float>{}, target);
  // The empty f32 block adds nothing, and 32771 with its top bit flipped becomes 3.
  on_input_u16(std::vector<std::uint16_t>{32771}, target);
  EXPECT_EQ(target.samples->copy(), (std::vector<std::int16_t>{1, 2, 3}));
}

TEST(Samples, ATakeStopsGrowingAtItsLimit) {
  // The constructor argument caps the mono sample count: the second push keeps only 4 and 5, and
  // the third is dropped whole.
  SampleBuffer mono(5);
  mono.push(std::vector<std::int16_t>{1, 2, 3}, 1);
  mono.push(std::vector<std::int16_t>{4, 5, 6, 7}, 1);
  mono.push(std::vector<std::int16_t>{8}, 1);
  EXPECT_EQ(mono.copy(), (std::vector<std::int16_t>{1, 2, 3, 4, 5}));

  SampleBuffer stereo(2);
  // The cap counts mono samples after mixing: three stereo frames give 2, 4 and 6, and only 2 and
  // 4 fit.
  stereo.push(std::vector<std::int16_t>{2, 2, 4, 4, 6, 6}, 2);
  EXPECT_EQ(stereo.copy(), (std::vector<std::int16_t>{2, 4}));
}

TEST(Samples, TheLimitIsWhatTheFileSizeFieldsHold) {
  // 36 + 2 × 2147483629 = 4294967294, which fits the 32-bit RIFF size; one sample more gives
  // 4294967296, which does not.
  EXPECT_EQ(kMaxTakeSamples, 2147483629u);
  EXPECT_LE(36 + 2 * static_cast<unsigned long long>(kMaxTakeSamples), 0xFFFFFFFFull);
  EXPECT_GT(36 + 2 * static_cast<unsigned long long>(kMaxTakeSamples + 1), 0xFFFFFFFFull);
}

}  // namespace
}  // namespace kivo
