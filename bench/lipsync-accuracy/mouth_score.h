// Scoring a cue list against phonemes of known timing, in 10 ms windows.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "timed_speech.h"

namespace lipsync_accuracy {

struct Cue {
  double seconds = 0;
  char mouth = 'X';
};

// The tool's TSV; false on a line that is not "<seconds>\t<letter>".
bool parse_cues(const std::string& tsv, std::vector<Cue>& cues);

// The mouths as a drawing at `fps` shows them: each cue lands on its nearest frame, a later cue
// on the same frame takes its place, and each frame holds its mouth until the next frame.
std::vector<Cue> as_drawn(const std::vector<Cue>& cues, double fps);

// Counts of windows, summed over every utterance scored.
struct Tally {
  long speech = 0, agreeing = 0;         // speech windows; those with a fitting mouth near them
  long closure = 0, closed = 0;          // p/b/m windows; those with A near them
  long labiodental = 0, on_teeth = 0;    // f/v windows; those with G near them
  long inner_speech = 0, resting = 0;    // speech windows away from pauses; those showing X
  long long_pause = 0, paused = 0;       // windows inside pauses of 150 ms or more; those showing X
  std::set<std::string> unknown;         // phonemes the mouth table lacks
  std::map<std::string, std::pair<long, long>> by_phoneme;  // speech windows, agreeing ones
};

// Adds one utterance: every 10 ms window of the recording against the phoneme under it.
void score(const std::vector<mouthcues::testing::TimedPhoneme>& phonemes, const std::vector<Cue>& cues,
           Tally& tally);

}  // namespace lipsync_accuracy
