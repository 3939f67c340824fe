/*
 * Synthesises test speech with espeak-ng and records where each phoneme starts. A callback
 * collects samples and phoneme events into a `Capture`. `speak` then pads the audio with silence,
 * turns the event positions into end-to-end phoneme spans and stretches each stop back over its
 * closure. `write_16k_wav` resamples the filled `TimedSpeech` to 16 kHz with soxr and writes it as
 * a mono WAV file.
 */
#include "timed_speech.h"

#include <espeak-ng/speak_lib.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace mouthcues::testing {

namespace {

struct Event {
  std::string phoneme;
  int sample = 0;
};

struct Capture {
  std::vector<std::int16_t> samples;
  std::vector<Event> events;
  int rate = 0;
};

// `user_data` is the `Capture` passed to `espeak_Synth`. Event positions come in milliseconds: 120
// ms at 20000 Hz becomes sample 2400. Returning 0 lets synthesis go on.
int on_synthesis(short* wav, int count, espeak_EVENT* events) {
  auto* capture = static_cast<Capture*>(events->user_data);
  if (wav && count > 0) capture->samples.insert(capture->samples.end(), wav, wav + count);
  for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type != espeakEVENT_PHONEME) continue;
    // The id field is a fixed-size array that need not end in a zero, so `strnlen` bounds it.
    capture->events.push_back({std::string(event->id.string, strnlen(event->id.string, sizeof event->id.string)),
                               int(std::lround(event->audio_position * capture->rate / 1000.0))});
  }
  return 0;
}

bool is_stop(const std::string& phoneme) {
  static const char* const kStops[] = {"p", "b", "t", "d", "k", "g", "tS", "dZ", "t#", "d#", "t2", "d2", "k-"};
  return std::find(std::begin(kStops), std::end(kStops), phoneme) != std::end(kStops);
}

// espeak-ng places an unvoiced stop at its release, after the closure's silence: the stop
// takes the quiet run that ends at its event (at most 150 ms, never past the phoneme before).
// After a pause the closure cannot be heard, and the stop starts at its event.
int closure_start(const std::vector<std::int16_t>& samples, int rate, int at, int floor) {
  // Example at 22050 Hz: steps of 110 samples, at most 3307 samples back. The walk stops at the
  // first 5 ms block with an RMS over 100, or at `floor`.
  const int step = rate / 200;  // 5 ms
  const int longest = rate * 15 / 100;
  int start = at;
  while (start - step >= std::max(floor, at - longest)) {
    double energy = 0;
    for (int i = start - step; i < start; ++i) energy += double(samples[i]) * samples[i];
    if (std::sqrt(energy / step) > 100) break;
    start -= step;
  }
  return start;
}

}  // namespace

// Pause names begin with '_', such as "_:".
bool is_pause(const std::string& phoneme) { return !phoneme.empty() && phoneme[0] == '_'; }

bool speak(const std::string& text, const Voice& voice, double pad, TimedSpeech& speech) {
  // The `static` runs initialisation once per process and keeps espeak-ng's output rate. If that
  // fails, every call returns false.
  static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                      espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) return false;
  espeak_SetSynthCallback(on_synthesis);
  if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) return false;
  espeak_SetParameter(espeakRATE, voice.words_per_minute, 0);
  Capture capture;
  capture.rate = rate;
  // The length counts the terminating zero.
  unsigned flags = espeakCHARS_UTF8 | (!text.empty() && text[0] == '<' ? espeakSSML : 0);
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, &capture) != EE_OK ||
      espeak_Synchronize() != EE_OK)
    return false;

  // Example: a pad of 0.5 s at 22050 Hz puts 11025 zeros before and after, and every event moves
  // 11025 samples later.
  const int padding = int(pad * rate);
  speech.rate = rate;
  speech.samples.assign(padding, 0);
  speech.samples.insert(speech.samples.end(), capture.samples.begin(), capture.samples.end());
  speech.samples.resize(speech.samples.size() + padding, 0);
  const int total = int(speech.samples.size());

  // Starts in samples; each phoneme lasts until the next one starts.
  std::vector<Event> events;
  // A leading pause at 0 covers the front padding, so the phonemes start at 0 and the first one
  // never looks for a closure.
  events.push_back({"_", 0});
  for (auto& event : capture.events) events.push_back({event.phoneme, event.sample + padding});
  std::vector<int> starts;
  for (std::size_t i = 0; i < events.size(); ++i) {
    int start = std::clamp(events[i].sample, 0, total);
    // The previous phoneme's start is the floor, so a closure never reaches back past it.
    if (i > 0 && is_stop(events[i].phoneme) && !is_pause(events[i - 1].phoneme))
      start = closure_start(speech.samples, rate, start, std::max(starts.back(), 0));
    // Keeping starts non-decreasing stops spans from overlapping.
    if (i > 0) start = std::max(start, starts.back());
    starts.push_back(start);
  }
  speech.phonemes.clear();
  for (std::size_t i = 0; i < events.size(); ++i) {
    int end = i + 1 < events.size() ? starts[i + 1] : total;
    // A phoneme whose start meets the next one's is dropped, and the last phoneme runs to the end.
    if (end <= starts[i]) continue;
    speech.phonemes.push_back({events[i].phoneme, double(starts[i]) / rate, double(end) / rate});
  }
  return true;
}

bool write_16k_wav(const TimedSpeech& speech, const std::filesystem::path& path) {
  // The output is sized by the rate ratio plus 16 spare samples, and `written` then trims it.
  std::vector<std::int16_t> out(std::size_t(double(speech.samples.size()) * 16000 / speech.rate) + 16);
  std::size_t written = 0;
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  // No dither and one thread: the same speech gives the same samples on every run.
  io.flags |= SOXR_NO_DITHER;
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  if (soxr_oneshot(speech.rate, 16000, 1, speech.samples.data(), speech.samples.size(), nullptr, out.data(),
                   out.size(), &written, &io, nullptr, &runtime))
    return false;
  out.resize(written);
  // Gives the four bytes of `v`, lowest first, as WAV requires.
  auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::uint32_t bytes = std::uint32_t(out.size() * 2);
  // Builds the standard 44-byte PCM header. The chunk size is 36 plus the data bytes. The format
  // block is PCM, one channel, 16000 Hz, 32000 bytes per second, 2-byte frames and 16 bits.
  std::string header = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + std::string("\1\0\1\0", 4) + le32(16000) +
                       le32(32000) + std::string("\2\0\x10\0", 4) + "data" + le32(bytes);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(header.data(), std::streamsize(header.size()));
  file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(bytes));
  // False if either write failed.
  return bool(file);
}

}  // namespace mouthcues::testing
