// Reading the recording: a RIFF WAVE file of 16-bit PCM samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mouthcues {

struct Samples {
  std::uint32_t rate = 0;
  std::vector<std::int16_t> mono;  // channels averaged
};

// The samples of a WAV file's bytes, or false with a sentence saying what is wrong with it.
bool read_wav(const std::vector<std::uint8_t>& bytes, Samples& samples, std::string& error);

}  // namespace mouthcues
