/*
 * Scores the lip-sync tool's mouth cues against phonemes of known timing. parse_cues turns the
 * tool's TSV into cues, as_drawn moves them onto frame times, and score walks the recording in 10
 * ms windows, looking up the mouth on screen with mouth_at and the mouths within 40 ms with
 * shows_near. Both lookups expect cues in ascending time order, which as_drawn's output keeps.
 * Counts go into a Tally that the caller sums over many utterances.
 */
#include "mouth_score.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "phoneme_mouths.h"

namespace lipsync_accuracy {

namespace {

using mouthcues::testing::is_pause;
using mouthcues::testing::TimedPhoneme;

// Windows are centred on 5 ms, 15 ms, 25 ms and so on, each tested at one instant.
constexpr double kWindow = 0.010;
// A mouth that shows within this of a window counts for it: about a frame at 24 fps.
constexpr double kTolerance = 0.040;
// Only pauses at least this long feed the long_pause count.
constexpr double kLongPause = 0.150;

// The last cue at or before t wins, and X shows before the first cue; the early break depends on
// ascending cue times.
char mouth_at(const std::vector<Cue>& cues, double t) {
  char mouth = 'X';
  for (const auto& cue : cues) {
    if (cue.seconds > t) break;
    mouth = cue.mouth;
  }
  return mouth;
}

// Whether a mouth out of `wanted` shows at some time within the tolerance of t.
bool shows_near(const std::vector<Cue>& cues, double t, const char* wanted) {
  // First the mouth already showing when the range opens, then any cue starting in (t - 40 ms, t +
  // 40 ms].
  if (std::strchr(wanted, mouth_at(cues, t - kTolerance))) return true;
  for (const auto& cue : cues)
    if (cue.seconds > t - kTolerance && cue.seconds <= t + kTolerance && std::strchr(wanted, cue.mouth)) return true;
  return false;
}

}  // namespace

bool parse_cues(const std::string& tsv, std::vector<Cue>& cues) {
  std::istringstream in(tsv);
  std::string line;
  cues.clear();
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    // A line passes only with exactly one character after its single tab.
    if (tab == std::string::npos || line.size() != tab + 2) return false;
    cues.push_back({std::stod(line.substr(0, tab)), line[tab + 1]});
  }
  return true;
}

std::vector<Cue> as_drawn(const std::vector<Cue>& cues, double fps) {
  std::vector<Cue> drawn;
  for (const auto& cue : cues) {
    // Example at 24 fps: a cue at 0.03 s gives 0.72, which rounds to frame 1 and lands at about
    // 0.0417 s. A negative time is clamped to frame 0.
    double at = std::max(0.0, std::round(cue.seconds * fps)) / fps;
    while (!drawn.empty() && drawn.back().seconds >= at) drawn.pop_back();
    // A mouth equal to the one before adds nothing, so repeats merge.
    if (drawn.empty() || drawn.back().mouth != cue.mouth) drawn.push_back({at, cue.mouth});
  }
  return drawn;
}

void score(const std::vector<TimedPhoneme>& phonemes, const std::vector<Cue>& cues, Tally& tally) {
  if (phonemes.empty()) return;
  // Pauses as runs of pause phonemes, to know each window's distance from the nearest one.
  struct Span {
    double start, end;
  };
  std::vector<Span> pauses;
  for (const auto& phoneme : phonemes) {
    if (!is_pause(phoneme.name)) continue;
    // Pause phonemes that touch or overlap join one span.
    if (!pauses.empty() && pauses.back().end >= phoneme.start) pauses.back().end = phoneme.end;
    else pauses.push_back({phoneme.start, phoneme.end});
  }
  auto pause_around = [&](double t) -> const Span* {
    for (const auto& pause : pauses)
      if (t >= pause.start && t < pause.end) return &pause;
    return nullptr;
  };
  auto near_pause = [&](double t) {
    return std::any_of(pauses.begin(), pauses.end(), [&](const Span& pause) {
      return t >= pause.start - kTolerance && t < pause.end + kTolerance;
    });
  };

  std::size_t at = 0;
  const double end = phonemes.back().end;
  for (double t = kWindow / 2; t < end; t += kWindow) {
    while (at + 1 < phonemes.size() && phonemes[at].end <= t) ++at;
    const std::string& name = phonemes[at].name;
    char shown = mouth_at(cues, t);
    if (is_pause(name)) {
      const Span* pause = pause_around(t);
      // Only windows 40 ms or more inside both edges count. For a pause from 1.00 to 1.20 s, that
      // means windows from 1.045 to 1.155 s.
      if (pause && pause->end - pause->start >= kLongPause && t >= pause->start + kTolerance &&
          t < pause->end - kTolerance) {
        ++tally.long_pause;
        tally.paused += shown == 'X';
      }
      continue;
    }
    const char* fitting = mouths_for(name);
    if (!fitting) {
      tally.unknown.insert(name);
      continue;
    }
    ++tally.speech;
    bool agrees = shows_near(cues, t, fitting);
    tally.agreeing += agrees;
    auto& [windows, agreeing] = tally.by_phoneme[name];
    ++windows;
    agreeing += agrees;
    // "m-" counts as a lip closure alongside p, b and m.
    if (name == "p" || name == "b" || name == "m" || name == "m-") {
      ++tally.closure;
      tally.closed += shows_near(cues, t, "A");
    }
    if (name == "f" || name == "v") {
      ++tally.labiodental;
      tally.on_teeth += shows_near(cues, t, "G");
    }
    // Windows within 40 ms of any pause are left out, so a rest mouth at the edge of a pause is
    // not scored as resting during speech.
    if (!near_pause(t)) {
      ++tally.inner_speech;
      tally.resting += shown == 'X';
    }
  }
}

}  // namespace lipsync_accuracy
