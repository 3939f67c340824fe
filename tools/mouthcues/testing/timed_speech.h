// Test speech with known timing: libespeak-ng says a text and reports where each phoneme
// starts in its audio, so a test or benchmark knows which mouth belongs at every moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mouthcues::testing {

// One phoneme in espeak-ng's own names ("p", "A:", "_:" for a pause) and its span in
// seconds. A stop's span includes the closure before its release.
struct TimedPhoneme {
  std::string name;
  double start = 0;
  double end = 0;
};

struct TimedSpeech {
  int rate = 0;  // samples per second of `samples` (espeak-ng's own rate)
  std::vector<std::int16_t> samples;
  std::vector<TimedPhoneme> phonemes;  // in order, end to end, covering the whole recording
};

struct Voice {
  std::string name = "en-us";  // an espeak-ng voice, variants as "en-us+f3"
  int words_per_minute = 175;
};

// Says `text` (SSML when it starts with '<', so <break time="500ms"/> makes a pause) with
// `pad` seconds of silence before and after. False when espeak-ng fails.
bool speak(const std::string& text, const Voice& voice, double pad, TimedSpeech& speech);

// Whether espeak-ng calls the phoneme a pause.
bool is_pause(const std::string& phoneme);

// Writes the speech as the page sends it: a WAV of 16-bit PCM, 16000 Hz, mono.
bool write_16k_wav(const TimedSpeech& speech, const std::filesystem::path& path);

}  // namespace mouthcues::testing
