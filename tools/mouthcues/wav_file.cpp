/*
 * Parses WAV bytes in one pass: it checks the RIFF/WAVE header and walks the chunks. It keeps the
 * fmt fields, and at the first data chunk after them it checks the format and decodes
 * little-endian 16-bit frames into averaged mono samples. A chunk other than data whose length
 * runs past the end stops the walk with the damaged-file error.
 */
#include "wav_file.h"

#include <algorithm>
#include <cstring>

namespace mouthcues {

namespace {

std::uint32_t u32_at(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t u16_at(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool read_wav(const std::vector<std::uint8_t>& bytes, Samples& samples, std::string& error) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "the recording is not a WAV file";
    return false;
  }
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  bool have_format = false;
  std::size_t at = 12;
  while (at + 8 <= size) {
    const std::uint8_t* chunk = data + at;
    std::uint32_t length = u32_at(chunk + 4);
    std::size_t body = at + 8;
    std::size_t left = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // A fmt body shorter than 16 bytes would not hold the bits field at offset 14.
      if (length < 16 || length > left) break;
      format = u16_at(data + body);
      channels = u16_at(data + body + 2);
      rate = u32_at(data + body + 4);
      bits = u16_at(data + body + 14);
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // A data chunk before any fmt chunk cannot be decoded, so the read ends as damaged.
      if (!have_format) break;
      // WAV_FORMAT_EXTENSIBLE (0xFFFE) carries PCM as well; its sub-format is not checked.
      if ((format != 1 && format != 0xFFFE) || bits != 16 || channels == 0) {
        error = "the recording is not 16-bit PCM";
        return false;
      }
      if (rate != 16000) {
        error = "the recording must be sampled at 16000 Hz, not " + std::to_string(rate);
        return false;
      }
      // A writer that never came back to fill in the length leaves it too large: take what is there.
      std::size_t take = std::min<std::size_t>(length, left);
      // A partial frame is dropped: 7 bytes in stereo give 7 / 4 = 1 frame. channels was checked
      // nonzero above, so the division is defined.
      std::size_t frames = take / (2u * channels);
      samples.rate = rate;
      samples.mono.resize(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (std::uint16_t c = 0; c < channels; ++c)
          sum += std::int16_t(u16_at(data + body + (i * channels + c) * 2));
        // The sum is an int so that two full-scale samples don't overflow; the division truncates
        // toward zero, so -3 / 2 gives -1.
        samples.mono[i] = std::int16_t(sum / int(channels));
      }
      return true;
    }
    if (length > left) break;
    // Chunk bodies are padded to an even length, so a 3-byte chunk advances 8 + 3 + 1 bytes.
    at = body + length + (length & 1);
  }
  error = "the recording is damaged: it has no readable sound data";
  return false;
}

}  // namespace mouthcues
