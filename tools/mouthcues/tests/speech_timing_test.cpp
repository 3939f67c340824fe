// The tool's mouths against speech whose phoneme timing espeak-ng reports: onsets, pauses and
// lip closures where they are heard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "timed_speech.h"
#include "tool_process.h"

namespace mouthcues {
namespace {

namespace fs = std::filesystem;
using testing::TimedPhoneme;
using testing::TimedSpeech;

// About a frame at 24 fps.
constexpr double kTolerance = 0.040;
constexpr double kFrame = 1.0 / 24;

using Cues = std::vector<std::pair<double, char>>;

// How often a phoneme shows the mouth it should within the tolerance, and how often it shows
// instead the wrong one a test looks for.
struct Counted {
  int said = 0, right = 0, wrong = 0;
  std::string missed;
};

class SpeechTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mouthcues-timing-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The cues for `text` said by `voice` with `pad` seconds of silence around it.
  Cues cues_for(const std::string& text, TimedSpeech& speech, double pad = 0.5,
                testing::Voice voice = testing::Voice{}) {
    EXPECT_TRUE(testing::speak(text, voice, pad, speech)) << text;
    fs::path wav = dir / "said.wav";
    EXPECT_TRUE(testing::write_16k_wav(speech, wav));
    auto result = testing::run_tool(wav, dir);
    EXPECT_EQ(result.status, 0) << result.error_output;
    tsv = result.tsv;
    return testing::lines_of(result.tsv);
  }

  // espeak-ng's audio for a sentence shifts a little with what it said before, so a count runs
  // over several sentences and voices.
  Counted count(const std::string& phoneme, char right, char wrong, std::vector<std::string> sentences,
                std::vector<testing::Voice> voices);

  fs::path dir;
  std::string tsv;
};

char mouth_at(const Cues& cues, double t) {
  char mouth = 'X';
  for (const auto& [seconds, letter] : cues) {
    if (seconds > t) break;
    mouth = letter;
  }
  return mouth;
}

// Whether `mouth` shows at some moment of [from, to].
bool shows(const Cues& cues, char mouth, double from, double to) {
  if (mouth_at(cues, from) == mouth) return true;
  return std::any_of(cues.begin(), cues.end(),
                     [&](const auto& cue) { return cue.first > from && cue.first <= to && cue.second == mouth; });
}

Counted SpeechTiming::count(const std::string& phoneme, char right, char wrong, std::vector<std::string> sentences,
                            std::vector<testing::Voice> voices) {
  Counted counted;
  for (const auto& voice : voices) {
    for (const auto& sentence : sentences) {
      TimedSpeech speech;
      auto cues = cues_for(sentence, speech, 0.5, voice);
      for (const auto& p : speech.phonemes) {
        if (p.name != phoneme) continue;
        ++counted.said;
        bool seen = shows(cues, right, p.start - kTolerance, p.end + kTolerance);
        counted.right += seen;
        if (!seen) counted.missed += " " + voice.name + "@" + std::to_string(p.start);
        counted.wrong += !seen && shows(cues, wrong, p.start, p.end);
      }
    }
  }
  return counted;
}

// Where speech starts again after each silence: the first sound after the padding or a pause.
std::vector<double> onsets(const std::vector<TimedPhoneme>& phonemes) {
  std::vector<double> starts;
  for (std::size_t i = 1; i < phonemes.size(); ++i) {
    if (testing::is_pause(phonemes[i].name) || !testing::is_pause(phonemes[i - 1].name)) continue;
    if (phonemes[i - 1].end - phonemes[i - 1].start >= 0.3) starts.push_back(phonemes[i].start);
  }
  return starts;
}

TEST_F(SpeechTiming, TheMouthOpensWhenTheSpeechStartsAfterASilence) {
  // The recogniser's silence removal once shifted every cue after a pause early by the pause.
  TimedSpeech speech;
  auto cues = cues_for("<speak>Look at me. <break time=\"800ms\"/> I am talking to you now.</speak>", speech, 1.0);
  auto starts = onsets(speech.phonemes);
  ASSERT_EQ(starts.size(), 2u) << tsv;
  for (double start : starts) {
    // The first mouth after the silence that is not the rest mouth.
    auto first = std::find_if(cues.begin(), cues.end(),
                              [&](const auto& cue) { return cue.first > start - 0.3 && cue.second != 'X'; });
    ASSERT_NE(first, cues.end()) << tsv;
    // Within the tolerance, or up to a frame earlier still: the mouth may open ahead of its
    // sound, never behind it.
    EXPECT_GE(first->first, start - kTolerance - kFrame) << tsv;
    EXPECT_LE(first->first, start + kTolerance) << tsv;
  }
}

TEST_F(SpeechTiming, APauseInsideASentenceRests) {
  TimedSpeech speech;
  auto cues = cues_for("<speak>I think, <break time=\"700ms\"/> therefore I am.</speak>", speech);
  // The longest pause between two sounds.
  const TimedPhoneme* pause = nullptr;
  for (std::size_t i = 1; i + 1 < speech.phonemes.size(); ++i) {
    const auto& p = speech.phonemes[i];
    if (testing::is_pause(p.name) && (!pause || p.end - p.start > pause->end - pause->start)) pause = &p;
  }
  ASSERT_NE(pause, nullptr);
  ASSERT_GE(pause->end - pause->start, 0.5);
  for (double t = pause->start + kTolerance; t < pause->end - kTolerance; t += 0.01)
    EXPECT_EQ(mouth_at(cues, t), 'X') << "at " << t << "\n" << tsv;
}

TEST_F(SpeechTiming, LipsCloseForAPBOrM) {
  // Labials between vowels, where the closure is plain to hear, in two voices.
  struct Case {
    const char* text;
    testing::Voice voice;
  };
  const Case cases[] = {
      {"Bob baked a big blueberry pie for his mom.", {"en-us", 175}},
      {"A big brown bear ate berries by the bubbling brook.", {"en-us", 175}},
      {"My brother bought a map of Mombasa.", {"en", 150}},
  };
  int labials = 0, closed = 0, shut = 0, shut_at_labial = 0;
  std::string missed;
  for (const auto& c : cases) {
    TimedSpeech speech;
    auto cues = cues_for(c.text, speech, 0.5, c.voice);
    for (const auto& p : speech.phonemes) {
      if (p.name != "p" && p.name != "b" && p.name != "m") continue;
      ++labials;
      bool seen = shows(cues, 'A', p.start - kTolerance, p.end + kTolerance);
      closed += seen;
      if (!seen) missed += std::string(" ") + p.name + "@" + std::to_string(p.start);
    }
    // Closed lips where lips close: an A far from any labial is a mouth shut mid-vowel.
    for (std::size_t i = 0; i < cues.size(); ++i) {
      if (cues[i].second != 'A') continue;
      ++shut;
      bool near_labial = std::any_of(speech.phonemes.begin(), speech.phonemes.end(), [&](const TimedPhoneme& p) {
        return (p.name == "p" || p.name == "b" || p.name == "m") && cues[i].first < p.end + kTolerance &&
               (i + 1 == cues.size() || cues[i + 1].first > p.start - kTolerance);
      });
      shut_at_labial += near_labial;
    }
  }
  EXPECT_GE(labials, 25);
  // Synthetic speech is heard roughly: most closures must show, and most closed lips be closures.
  EXPECT_GE(closed * 10, labials * 6) << closed << " of " << labials << ", missed:" << missed;
  EXPECT_GE(shut_at_labial * 4, shut * 3) << shut_at_labial << " of " << shut;
}

TEST_F(SpeechTiming, AFastPShowsClosedLipsNotTeethOnLip) {
  // Said fast, the faint burst of a p is heard as the fricative TH; its dark noise tells it from
  // an f, so the lips close rather than bite.
  auto p = count("p", 'A', 'G',
                 {"Peter picked a peck of pickled peppers.", "Pick up the paper and put it in the pile.",
                  "Pam packed a pot of pepper paste."},
                 {{"en-us", 210}, {"en", 210}});
  ASSERT_GE(p.said, 30);
  EXPECT_GE(p.right * 3, p.said * 2) << p.right << " of " << p.said << ", missed:" << p.missed;
  EXPECT_LE(p.wrong * 7, p.said) << p.wrong << " of " << p.said << " showed G";
}

TEST_F(SpeechTiming, AVShowsTheLipOnTheTeethNotClosedLips) {
  // The model hears most v as M; its level, far under a nasal's hum, tells it apart.
  auto v = count("v", 'G', 'A',
                 {"Five very fine violins fell off the van.", "Vera never forgot the favour her father gave.",
                  "Seven vans drove over the river."},
                 {{"en-us", 150}, {"en", 190}});
  ASSERT_GE(v.said, 20);
  EXPECT_GE(v.right * 3, v.said) << v.right << " of " << v.said << ", missed:" << v.missed;
  EXPECT_LE(v.wrong * 4, v.said) << v.wrong << " of " << v.said << " showed A";
}

}  // namespace
}  // namespace mouthcues
