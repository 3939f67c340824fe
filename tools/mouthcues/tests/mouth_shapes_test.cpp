/*
 * Tests the phone table, the sound-based readings of heard phones, the folding of extended shapes
 * and the building of cues. Cue lists are compared through `tsv_of`, so times are checked to two
 * decimals.
 */
#include <gtest/gtest.h>

#include "mouth_shapes.h"

namespace mouthcues {
namespace {

// The lookup is case-sensitive, so "sil" gives '\0' like an unknown or empty name, while noise
// names between '+' signs give X.
TEST(PhoneMouths, EveryPhoneHasItsMouth) {
  struct Case {
    const char* phone;
    char mouth;
  };
  const Case cases[] = {
      {"M", 'A'},  {"B", 'A'},  {"P", 'A'},  {"K", 'B'},  {"S", 'B'},  {"T", 'B'},  {"IY", 'B'}, {"CH", 'B'},
      {"EH", 'C'}, {"AE", 'C'}, {"AH", 'C'}, {"AA", 'D'}, {"AY", 'D'}, {"AO", 'E'}, {"ER", 'E'}, {"UW", 'F'},
      {"OW", 'F'}, {"W", 'F'},  {"F", 'G'},  {"V", 'G'},  {"L", 'H'},  {"SIL", 'X'}, {"+NSN+", 'X'},
      {"+SPN+", 'X'}, {"QQ", '\0'}, {"", '\0'}, {"sil", '\0'},
  };
  for (const auto& c : cases) EXPECT_EQ(mouth_of_phone(c.phone), c.mouth) << c.phone;
}

// All 39 phones of the set must give a shape from A to H, never X or '\0'.
TEST(PhoneMouths, TheWholePhoneSetIsCovered) {
  const char* phones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
                          "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
                          "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};
  for (const char* phone : phones) {
    char mouth = mouth_of_phone(phone);
    EXPECT_TRUE(mouth >= 'A' && mouth <= 'H') << phone << " gives " << int(mouth);
  }
}

// Traces: a TH at 1800 Hz lies between 1150 and 2500 and keeps G. A K at 1800 Hz is not under 1150
// and keeps B. An M at -24 dB is under -16 and gives G. A UW at 300 Hz is under 450 and gives B. A
// mean of 0 counts as unsounded.
TEST(PhoneMouths, AHeardPhoneShowsTheMouthItsSoundComesFrom) {
  struct Case {
    const char* phone;
    double mean_hz;
    double level_db;
    char mouth;
  };
  const Case cases[] = {
      {"TH", 700, -20, 'A'},   // a dark burst: the lips opening on a p or b
      {"K", 700, -20, 'A'},
      {"TH", 1800, -20, 'G'},  // the even hiss of an f
      {"K", 1800, -20, 'B'},   // a velar burst
      {"TH", 3500, -20, 'B'},  // a tongue-tip release or an s
      {"K", 3500, -20, 'B'},
      {"M", 300, -10, 'A'},    // a nasal's hum
      {"M", 300, -24, 'G'},    // a v, damped by the teeth on the lip
      {"UW", 1000, -5, 'F'},   // a u
      {"UW", 300, -10, 'B'},   // the hum of an n
      {"M", 0, -200, 'A'},     // silence: nothing to read, the phone's own mouth
      {"UW", 0, -200, 'F'},
      {"TH", 0, -200, 'G'},
      {"TH", 0, 0, 'G'},       // not measured
      {"P", 3500, -30, 'A'},   // other phones keep theirs whatever they sound like
      {"F", 700, -20, 'G'},
      {"S", 700, -30, 'B'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mouth_of_heard({c.phone, 0, 0.1, c.mean_hz, c.level_db}), c.mouth)
        << c.phone << " at " << c.mean_hz << " Hz, " << c.level_db << " dB";
}

// `parse_shapes` clears every flag first, so "" allows none, and the A in "GA" fails the parse.
TEST(PhoneMouths, ExtendedShapesFoldIntoBasicOnesWhenNotAllowed) {
  Shapes none{false, false, false};
  EXPECT_EQ(allowed_mouth('G', none), 'B');
  EXPECT_EQ(allowed_mouth('H', none), 'C');
  EXPECT_EQ(allowed_mouth('X', none), 'A');
  EXPECT_EQ(allowed_mouth('D', none), 'D');
  EXPECT_EQ(allowed_mouth('G', Shapes{}), 'G');

  Shapes shapes;
  ASSERT_TRUE(parse_shapes("XG", shapes));
  EXPECT_TRUE(shapes.g && shapes.x && !shapes.h);
  ASSERT_TRUE(parse_shapes("", shapes));
  EXPECT_FALSE(shapes.g || shapes.h || shapes.x);
  EXPECT_FALSE(parse_shapes("GA", shapes));
}

// Lets a braced list of phones be passed where a vector is wanted.
std::vector<Phone> phones(std::initializer_list<Phone> list) { return list; }

// Every phone lasts at least 100 ms, over the hold, so each change of mouth is a cue.
TEST(Cues, StartAtZeroChangeWithTheMouthAndRestAfterTheSpeech) {
  auto cues = cues_of(phones({{"SIL", 0, 0.3}, {"HH", 0.3, 0.4}, {"AH", 0.4, 0.55}, {"L", 0.55, 0.7},
                              {"OW", 0.7, 0.9}, {"SIL", 0.9, 1.5}}),
                      1.5, Shapes{});
  EXPECT_EQ(tsv_of(cues), "0.00\tX\n0.30\tB\n0.40\tC\n0.55\tH\n0.70\tF\n0.90\tX\n");
}

// The S lasts 30 ms, under the 40 ms hold, so its time joins the D run. The OW cue still starts at
// 0.43.
TEST(Cues, AMouthShorterThanTheHoldGivesWayToTheOneBefore) {
  // The 30 ms S between two vowels would flicker for a single frame.
  auto cues = cues_of(phones({{"SIL", 0, 0.2}, {"AA", 0.2, 0.4}, {"S", 0.4, 0.43}, {"OW", 0.43, 0.6},
                              {"SIL", 0.6, 1.0}}),
                      1.0, Shapes{});
  EXPECT_EQ(tsv_of(cues), "0.00\tX\n0.20\tD\n0.43\tF\n0.60\tX\n");
}

// A is exempt from the hold, so a 40 ms B stays its own cue whatever rounding its length gets.
TEST(Cues, ClosedLipsStayHoweverShort) {
  // A 40 ms B between two vowels is the lip closure everyone sees.
  auto cues = cues_of(phones({{"SIL", 0, 0.2}, {"AA", 0.2, 0.4}, {"B", 0.4, 0.44}, {"IY", 0.44, 0.6},
                              {"SIL", 0.6, 1.0}}),
                      1.0, Shapes{});
  EXPECT_EQ(tsv_of(cues), "0.00\tX\n0.20\tD\n0.40\tA\n0.44\tB\n0.60\tX\n");
}

// Traces: an 80 ms SIL followed by a T takes the D before it. Followed by a P, it takes A, which
// joins the P from 0.40. 150 ms is not under the shortest pause, so that one rests. The first run
// is never rewritten.
TEST(Cues, ASilenceInsideSpeechIsNoRest) {
  struct Case {
    const char* what;
    std::vector<Phone> phones;
    const char* tsv;
  };
  const Case cases[] = {
      {"a stop's closure keeps the mouth before",
       {{"SIL", 0, 0.2}, {"AA", 0.2, 0.4}, {"SIL", 0.4, 0.48}, {"T", 0.48, 0.55}, {"OW", 0.55, 0.8}, {"SIL", 0.8, 1}},
       "0.00\tX\n0.20\tD\n0.48\tB\n0.55\tF\n0.80\tX\n"},
      {"the lips close early for a p",
       {{"SIL", 0, 0.2}, {"AA", 0.2, 0.4}, {"SIL", 0.4, 0.48}, {"P", 0.48, 0.52}, {"OW", 0.52, 0.8}, {"SIL", 0.8, 1}},
       "0.00\tX\n0.20\tD\n0.40\tA\n0.52\tF\n0.80\tX\n"},
      {"a pause of 150 ms rests",
       {{"SIL", 0, 0.2}, {"AA", 0.2, 0.4}, {"SIL", 0.4, 0.55}, {"OW", 0.55, 0.8}, {"SIL", 0.8, 1}},
       "0.00\tX\n0.20\tD\n0.40\tX\n0.55\tF\n0.80\tX\n"},
      {"a short silence before the speech still rests",
       {{"SIL", 0, 0.1}, {"AA", 0.1, 0.4}, {"SIL", 0.4, 1}},
       "0.00\tX\n0.10\tD\n0.40\tX\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(tsv_of(cues_of(c.phones, 1.0, Shapes{})), c.tsv) << c.what;
}

// M, B and P all give A and merge into one run.
TEST(Cues, RepeatsOfOneMouthMergeEvenAcrossPhones) {
  auto cues = cues_of(phones({{"M", 0, 0.1}, {"B", 0.1, 0.2}, {"P", 0.2, 0.3}, {"SIL", 0.3, 0.5}}), 0.5, Shapes{});
  EXPECT_EQ(tsv_of(cues), "0.00\tA\n0.30\tX\n");
}

// With no speech sound, `speech_end` stays 0 and only the first cue is written. "+NSN+" counts as
// silence.
TEST(Cues, NoSpeechIsTheRestMouthAlone) {
  EXPECT_EQ(tsv_of(cues_of({}, 0, Shapes{})), "0.00\tX\n");
  EXPECT_EQ(tsv_of(cues_of(phones({{"SIL", 0, 2}}), 2, Shapes{})), "0.00\tX\n");
  EXPECT_EQ(tsv_of(cues_of(phones({{"SIL", 0, 1}, {"+NSN+", 1, 2}}), 2, Shapes{})), "0.00\tX\n");
}

// The rest cue falls at the smaller of the speech's end and the length, both 1.0 here.
TEST(Cues, SpeechUpToTheEndStillEndsOnTheRestMouth) {
  auto cues = cues_of(phones({{"SIL", 0, 0.2}, {"AA", 0.2, 1.0}}), 1.0, Shapes{});
  EXPECT_EQ(tsv_of(cues), "0.00\tX\n0.20\tD\n1.00\tX\n");
}

// With X not allowed, silence folds to A, even in the first cue.
TEST(Cues, WithoutTheRestShapeSilenceIsClosedLips) {
  auto cues = cues_of(phones({{"SIL", 0, 0.2}, {"AA", 0.2, 0.5}, {"SIL", 0.5, 1}}), 1.0, Shapes{true, true, false});
  EXPECT_EQ(tsv_of(cues), "0.00\tA\n0.20\tD\n0.50\tA\n");
}

}  // namespace
}  // namespace mouthcues
