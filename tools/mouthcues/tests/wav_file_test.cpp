/*
 * Checks read_wav against WAV bytes built in memory: mono and stereo input, an empty data chunk,
 * and malformed or unsupported files that must each fail with their exact error sentence. The wav
 * helper writes a little-endian RIFF header, an optional padded LIST chunk, a 16-byte fmt chunk
 * and a data chunk of 16-bit samples.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wav_file.h"

namespace mouthcues {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void tag(std::vector<std::uint8_t>& out, const char* four) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(four[i]));
}

// The RIFF size is left at zero, which read_wav does not read; byte rate and block align follow
// from channels and bits, so a case picks only format, channel count, rate and width.
std::vector<std::uint8_t> wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                              const std::vector<std::int16_t>& samples, bool extra_chunk = false) {
  std::vector<std::uint8_t> out;
  tag(out, "RIFF");
  put32(out, 0);
  tag(out, "WAVE");
  if (extra_chunk) {
    tag(out, "LIST");
    put32(out, 3);
    out.insert(out.end(), {1, 2, 3, 0});  // odd length, padded
  }
  tag(out, "fmt ");
  put32(out, 16);
  put16(out, format);
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * bits / 8);
  put16(out, std::uint16_t(channels * bits / 8));
  put16(out, bits);
  tag(out, "data");
  put32(out, std::uint32_t(samples.size() * 2));
  for (auto s : samples) put16(out, std::uint16_t(s));
  return out;
}

TEST(WavFile, ReadsMonoAndAveragesChannels) {
  Samples samples;
  std::string error;
  ASSERT_TRUE(read_wav(wav(1, 1, 16000, 16, {1, -2, 300}), samples, error)) << error;
  EXPECT_EQ(samples.rate, 16000u);
  EXPECT_EQ(samples.mono, (std::vector<std::int16_t>{1, -2, 300}));

  // Stereo frames are averaged: (100 + 300) / 2 = 200, and two -32768 give -32768 because the sum
  // is taken in int. The LIST chunk checks that its pad byte is skipped.
  ASSERT_TRUE(read_wav(wav(1, 2, 16000, 16, {100, 300, -32768, -32768}, true), samples, error)) << error;
  EXPECT_EQ(samples.mono, (std::vector<std::int16_t>{200, -32768}));
}

TEST(WavFile, AnEmptyDataChunkIsNoSound) {
  Samples samples;
  std::string error;
  ASSERT_TRUE(read_wav(wav(1, 1, 16000, 16, {}), samples, error)) << error;
  EXPECT_TRUE(samples.mono.empty());
}

TEST(WavFile, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  auto no_data = wav(1, 1, 16000, 16, {});
  // 36 bytes is the 12-byte RIFF header plus the 8-byte fmt header and its 16-byte body, so the
  // reader runs out of chunks before any data.
  no_data.resize(36);  // cut after the format chunk
  auto cut_format = wav(1, 1, 16000, 16, {});
  // 24 bytes keeps the fmt header but only 4 of its 16 body bytes, so the fmt length overruns the
  // file.
  cut_format.resize(24);
  auto garbage = std::vector<std::uint8_t>(64, 0x55);
  const Case cases[] = {
      {"empty", {}, "the recording is not a WAV file"},
      {"garbage", garbage, "the recording is not a WAV file"},
      {"float", wav(3, 1, 16000, 32, {0, 0}), "the recording is not 16-bit PCM"},
      {"8-bit", wav(1, 1, 16000, 8, {0}), "the recording is not 16-bit PCM"},
      {"no channels", wav(1, 0, 16000, 16, {0}), "the recording is not 16-bit PCM"},
      {"44.1 kHz", wav(1, 1, 44100, 16, {0}), "the recording must be sampled at 16000 Hz, not 44100"},
      {"no data chunk", no_data, "the recording is damaged: it has no readable sound data"},
      {"cut format chunk", cut_format, "the recording is damaged: it has no readable sound data"},
  };
  for (const auto& c : cases) {
    Samples samples;
    std::string error;
    EXPECT_FALSE(read_wav(c.bytes, samples, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
}  // namespace mouthcues
