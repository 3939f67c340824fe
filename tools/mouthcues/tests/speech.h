// Test speech: espeak-ng says a sentence, ffmpeg turns it into what the page sends
// (16-bit PCM, 16000 Hz, mono).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mouthcues::testing {

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Writes the spoken sentence at `path`; false when espeak-ng or ffmpeg failed.
inline bool say(const std::string& sentence, const std::filesystem::path& path) {
  std::filesystem::path raw = path.string() + ".22k.wav";
  std::string speak = std::string(KIVO_ESPEAK_NG) + " -w " + quoted(raw.string()) + " " + quoted(sentence);
  std::string resample = std::string(KIVO_FFMPEG) + " -loglevel error -y -i " + quoted(raw.string()) +
                         " -ar 16000 -ac 1 -c:a pcm_s16le " + quoted(path.string());
  bool ok = std::system(speak.c_str()) == 0 && std::system(resample.c_str()) == 0;
  std::filesystem::remove(raw);
  return ok;
}

// `seconds` of digital silence at 16000 Hz.
inline bool silence(double seconds, const std::filesystem::path& path) {
  std::string make = std::string(KIVO_FFMPEG) + " -loglevel error -y -f lavfi -i anullsrc=r=16000:cl=mono -t " +
                     std::to_string(seconds) + " -c:a pcm_s16le " + quoted(path.string());
  return std::system(make.c_str()) == 0;
}

}  // namespace mouthcues::testing
