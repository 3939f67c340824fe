// From recognised phones to mouth shapes: the phone table and the cue list the tool writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mouthcues {

// One recognised phone: its name in the model's phone set, its span in seconds, the mean
// frequency of its sound in Hz (0 when silent or not measured) and its level in dB against the
// recording's loud parts (0 when not measured).
struct Phone {
  std::string name;
  double start = 0;
  double end = 0;
  double mean_hz = 0;
  double level_db = 0;
};

// A mouth from a time on: the time in seconds and one of the letters X, A to H.
struct Cue {
  double seconds = 0;
  char mouth = 'X';
};

// Which of the extended shapes G, H and X may appear; the others fold into basic shapes.
struct Shapes {
  bool g = true;
  bool h = true;
  bool x = true;
};

// The shortest time a mouth stays: about a frame at 24 fps, as a shorter one would only
// flicker; closed lips are kept however short. Longer holds delete short shapes the drawing
// would show.
inline constexpr double kMinimumHold = 0.04;

// Silence inside speech shorter than this is not a pause: the mouth does not rest there.
inline constexpr double kShortestPause = 0.15;

// The mouth for a phone with every shape allowed: X for silence and noise, '\0' for a name
// the phone set does not have.
char mouth_of_phone(std::string_view phone);

// The model hears the faint burst of a stop as the weakest fricative, TH, and some as K; where
// the burst's noise lies tells which lips made it. Below this the noise is a lip release (p, b)
// and the lips were closed: a TH or K this dark shows A.
inline constexpr double kLipReleaseBelowHz = 1150;
// Above this a TH's noise is a tongue-tip release or an s (t, d, s, z), made with the teeth
// together: B. Between the two a TH sounds like the f it mostly is: G.
inline constexpr double kTeethNoiseAboveHz = 2500;

// A nasal hums nearly as loud as a vowel; the voiced fricatives v and the th of "the", which
// the model often hears as M, are damped by the teeth on the lip. An M this far under the loud
// parts is one of them: G.
inline constexpr double kNasalAboveDb = -16;

// A nasal's hum carries almost nothing above its lowest resonance, where a u still has its
// second one near 1 kHz; the model hears many an n as UW. A UW whose sound lies this low is
// that hum, made with the teeth nearly together: B.
inline constexpr double kHumBelowHz = 450;

// The mouth for a heard phone: its phone's mouth, read by its sound where the model confuses
// stops with fricatives and fricatives with a nasal.
char mouth_of_heard(const Phone& phone);

// Folds a mouth into the allowed shapes: G becomes B, H becomes C and X becomes A when they
// are not allowed.
char allowed_mouth(char mouth, Shapes shapes);

// Reads the letters of --extendedShapes ("GHX", any subset, any order); false for another letter.
bool parse_shapes(std::string_view letters, Shapes& shapes);

// The cues for a recording (each phone's mouth as mouth_of_heard gives it) of `length` seconds: the first at 0, a new cue only where the mouth
// changes, no rest mouth for a silence shorter than the shortest pause inside speech, no mouth
// but closed lips held for less than the minimum hold (a shorter one gives way to the one
// before it), and the rest mouth once the speech is over.
std::vector<Cue> cues_of(const std::vector<Phone>& phones, double length, Shapes shapes);

// One line per cue: the time with two decimals, a tab, the letter.
std::string tsv_of(const std::vector<Cue>& cues);

}  // namespace mouthcues
