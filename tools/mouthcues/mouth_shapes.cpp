#include "mouth_shapes.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mouthcues {

namespace {

// The model's phone set (CMU, 39 phones) and the mouth each one is mostly seen with.
constexpr std::pair<std::string_view, char> kPhoneMouths[] = {
    // Lips pressed together.
    {"M", 'A'}, {"B", 'A'}, {"P", 'A'},
    // Teeth together, lips slightly open: most consonants and the Ee in bee.
    {"K", 'B'}, {"G", 'B'}, {"S", 'B'}, {"Z", 'B'}, {"T", 'B'}, {"D", 'B'}, {"N", 'B'},
    {"NG", 'B'}, {"SH", 'B'}, {"ZH", 'B'}, {"CH", 'B'}, {"JH", 'B'}, {"DH", 'B'},
    {"Y", 'B'}, {"HH", 'B'}, {"IY", 'B'},
    // Open: men, bat, bit, but, bait.
    {"EH", 'C'}, {"AE", 'C'}, {"IH", 'C'}, {"AH", 'C'}, {"EY", 'C'},
    // The lax vowel of book and put is barely rounded; the model also hears most weak vowels
    // (the a of about) as this one.
    {"UH", 'C'},
    // Wide open: father, and the diphthongs that begin there.
    {"AA", 'D'}, {"AY", 'D'}, {"AW", 'D'},
    // Slightly rounded: off, bird.
    {"AO", 'E'}, {"ER", 'E'}, {"R", 'E'}, {"OY", 'E'},
    // Puckered: you, show, W.
    {"UW", 'F'}, {"OW", 'F'}, {"W", 'F'},
    // Top teeth on the lower lip. The th of thin sounds so like an f that the model hears most
    // f as TH; the teeth show in both.
    {"F", 'G'}, {"V", 'G'}, {"TH", 'G'},
    // Tongue behind the teeth.
    {"L", 'H'},
    // Silence.
    {"SIL", 'X'},
};

}  // namespace

char mouth_of_phone(std::string_view phone) {
  // Noise phones of the model ("+NSN+", "+SPN+" and the like) are no speech.
  if (phone.size() >= 2 && phone.front() == '+' && phone.back() == '+') return 'X';
  for (const auto& [name, mouth] : kPhoneMouths)
    if (name == phone) return mouth;
  return '\0';
}

char mouth_of_heard(const Phone& phone) {
  const bool sounded = phone.mean_hz > 0;
  if ((phone.name == "TH" || phone.name == "K") && sounded && phone.mean_hz < kLipReleaseBelowHz) return 'A';
  if (phone.name == "TH" && phone.mean_hz > kTeethNoiseAboveHz) return 'B';
  if (phone.name == "M" && sounded && phone.level_db < kNasalAboveDb) return 'G';
  if (phone.name == "UW" && sounded && phone.mean_hz < kHumBelowHz) return 'B';
  return mouth_of_phone(phone.name);
}

char allowed_mouth(char mouth, Shapes shapes) {
  if (mouth == 'G' && !shapes.g) return 'B';
  if (mouth == 'H' && !shapes.h) return 'C';
  if (mouth == 'X' && !shapes.x) return 'A';
  return mouth;
}

bool parse_shapes(std::string_view letters, Shapes& shapes) {
  shapes = {false, false, false};
  for (char c : letters) {
    if (c == 'G' || c == 'g') shapes.g = true;
    else if (c == 'H' || c == 'h') shapes.h = true;
    else if (c == 'X' || c == 'x') shapes.x = true;
    else return false;
  }
  return true;
}

std::vector<Cue> cues_of(const std::vector<Phone>& phones, double length, Shapes shapes) {
  // Runs of one mouth, silence included, laid end to end from 0.
  struct Run {
    double start;
    double end;
    char mouth;
  };
  std::vector<Run> runs;
  double speech_end = 0;
  for (const auto& phone : phones) {
    char mouth = mouth_of_heard(phone);
    if (mouth == '\0') mouth = 'X';
    if (phone.end <= phone.start) continue;
    if (mouth != 'X') speech_end = std::max(speech_end, phone.end);
    if (!runs.empty() && runs.back().mouth == mouth) {
      runs.back().end = phone.end;
    } else {
      runs.push_back({runs.empty() ? 0.0 : runs.back().end, phone.end, mouth});
    }
  }

  // A short silence between two sounds is no pause but a stop's closure or a catch of breath:
  // the lips close there when a p, b or m follows, and otherwise the mouth before stays.
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
    Run& run = runs[i];
    if (run.mouth != 'X' || run.end - run.start >= kShortestPause) continue;
    if (runs[i - 1].mouth == 'X' || runs[i + 1].mouth == 'X') continue;
    run.mouth = runs[i + 1].mouth == 'A' ? 'A' : runs[i - 1].mouth;
  }

  // A run shorter than the hold gives its time to the mouth before it; closed lips stay
  // whatever their length, as a p, b or m is short and the most visible shape; the first run
  // stays, as it starts the recording.
  std::vector<Run> held;
  for (const auto& run : runs) {
    if (!held.empty() && held.back().mouth == run.mouth) {
      held.back().end = run.end;
      continue;
    }
    if (!held.empty() && run.mouth != 'A' && run.end - run.start < kMinimumHold) {
      held.back().end = run.end;
      continue;
    }
    held.push_back(run);
  }

  std::vector<Cue> cues;
  auto add = [&](double seconds, char mouth) {
    mouth = allowed_mouth(mouth, shapes);
    if (!cues.empty() && cues.back().mouth == mouth) return;
    cues.push_back({seconds, mouth});
  };
  add(0, held.empty() ? 'X' : held.front().mouth);
  for (const auto& run : held) {
    if (run.start >= speech_end && speech_end > 0) break;
    add(run.start, run.mouth);
  }
  // The rest mouth once the last speech sound has ended, at the latest when the recording does.
  if (speech_end > 0) add(std::min(speech_end, length), 'X');
  return cues;
}

std::string tsv_of(const std::vector<Cue>& cues) {
  std::string out;
  char line[48];
  for (const auto& cue : cues) {
    std::snprintf(line, sizeof line, "%.2f\t%c\n", cue.seconds, cue.mouth);
    out += line;
  }
  return out;
}

}  // namespace mouthcues
