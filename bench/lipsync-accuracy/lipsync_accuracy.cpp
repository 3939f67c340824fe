// Every sentence of sentences.txt said by espeak-ng in each voice and speed, run through the
// lip-sync tool as the program runs it, and its mouths scored against espeak-ng's phonemes.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mouth_score.h"
#include "timed_speech.h"

// Passed to posix_spawn so the tool inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using mouthcues::testing::TimedSpeech;
using mouthcues::testing::Voice;

namespace {

// Each entry pairs an espeak-ng voice name with a speed. Every sentence is said with all five
// entries, so utterances equal five times the sentence count.
const Voice kVoices[] = {{"en-us", 140}, {"en-us", 210}, {"en", 140}, {"en", 210}, {"en-us+f3", 175}};

// What the drawing shows is scored, as a mouth shorter than a frame never shows.
constexpr double kFps = 24;

// Prints the reason and returns 1, so main can return its result directly.
int fail(const std::string& why) {
  std::fprintf(stderr, "lipsync_accuracy: %s\n", why.c_str());
  return 1;
}

// posix_spawn does not search PATH, so `tool` must be a usable path. The result is true only when
// the child exits normally with status 0. A spawn failure, a signal or a nonzero exit gives false.
bool run_tool(const std::string& tool, const fs::path& wav, const fs::path& tsv) {
  std::string out = tsv.string(), in = wav.string();
  const char* args[] = {tool.c_str(), "-q", "-f", "tsv", "--extendedShapes", "GHX", "-o", out.c_str(), in.c_str(),
                        nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, const_cast<char**>(args), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns 0 for an empty category, so its line prints 0.000 instead of dividing by zero.
double share(long part, long whole) { return whole ? double(part) / double(whole) : 0; }

}  // namespace

// An optional argument names another build of the tool to score, such as an older one.
int main(int argc, char** argv) {
  // Without an argument, the tool built alongside is used.
  const std::string tool = argc > 1 ? argv[1] : MOUTHCUES_TOOL;
  std::vector<std::string> sentences;
  {
    std::ifstream in(SENTENCES);
    // Blank lines are skipped, so trailing newlines add no utterances.
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) sentences.push_back(line);
  }
  if (sentences.empty()) return fail("no sentences in " SENTENCES);
  // The process id in the folder's name keeps runs at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("kivo-lipsync-accuracy-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Both files are overwritten for each utterance and removed together at the end.
  const fs::path wav = dir / "said.wav", tsv = dir / "mouths.tsv";

  lipsync_accuracy::Tally tally;
  double audio_seconds = 0, tool_seconds = 0;
  int utterances = 0;
  for (const auto& voice : kVoices) {
    for (const auto& sentence : sentences) {
      TimedSpeech speech;
      if (!mouthcues::testing::speak(sentence, voice, 0.4, speech)) return fail("espeak-ng could not say " + sentence);
      if (!mouthcues::testing::write_16k_wav(speech, wav)) return fail("could not write " + wav.string());
      // Only the tool's run is timed, which includes its process start.
      auto start = std::chrono::steady_clock::now();
      if (!run_tool(tool, wav, tsv)) return fail("the tool failed on " + sentence);
      tool_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::vector<lipsync_accuracy::Cue> cues;
      if (!lipsync_accuracy::parse_cues(slurp(tsv), cues)) return fail("unreadable cues for " + sentence);
      // The cues are scored after being moved onto frames at kFps, not as the tool wrote them.
      lipsync_accuracy::score(speech.phonemes, lipsync_accuracy::as_drawn(cues, kFps), tally);
      audio_seconds += double(speech.samples.size()) / speech.rate;
      ++utterances;
    }
  }
  fs::remove_all(dir);
  // A phoneme the table lacks fails the whole run after the folder is removed. Each such name is
  // listed once, since unknown is a set.
  if (!tally.unknown.empty()) {
    std::string names;
    for (const auto& name : tally.unknown) names += " " + name;
    return fail("phonemes missing from the mouth table:" + names);
  }

  // The phonemes that lose the most agreement, for whoever works on the tool.
  if (std::getenv("LIPSYNC_ACCURACY_DETAIL")) {
    std::vector<std::pair<long, std::string>> losses;
    // Loss is windows minus agreeing windows. Sorting with reverse iterators puts the largest loss
    // first, with ties in descending name order.
    for (const auto& [name, counts] : tally.by_phoneme) losses.push_back({counts.first - counts.second, name});
    std::sort(losses.rbegin(), losses.rend());
    for (const auto& [lost, name] : losses)
      std::printf("  %-4s %5ld windows, %.2f agree, %.3f of all speech lost\n", name.c_str(),
                  tally.by_phoneme[name].first, share(tally.by_phoneme[name].second, tally.by_phoneme[name].first),
                  share(lost, tally.speech));
  }
  std::printf("utterances: %d (%zu sentences, %zu voices and speeds), %.0f s of audio\n", utterances,
              sentences.size(), std::size(kVoices), audio_seconds);
  // This is throughput as audio seconds per tool second, so higher is faster.
  std::printf("tool: %.1f s of audio per second (process start and model load included)\n",
              audio_seconds / tool_seconds);
  std::printf("mouths as drawn at %.0f fps, each 10 ms window against its phoneme\n", kFps);
  std::printf("agreement (a fitting mouth within 40 ms): %.3f of %ld speech windows\n",
              share(tally.agreeing, tally.speech), tally.speech);
  std::printf("closed lips A during p/b/m: %.3f of %ld windows\n", share(tally.closed, tally.closure), tally.closure);
  std::printf("lip on teeth G during f/v: %.3f of %ld windows\n", share(tally.on_teeth, tally.labiodental),
              tally.labiodental);
  std::printf("rest mouth X during speech: %.3f of %ld windows\n", share(tally.resting, tally.inner_speech),
              tally.inner_speech);
  std::printf("rest mouth X in pauses of 150 ms or more: %.3f of %ld windows\n", share(tally.paused, tally.long_pause),
              tally.long_pause);
  // The final line repeats the agreement share in the "ratio" form the other benchmarks print.
  std::printf("ratio %.3f\n", share(tally.agreeing, tally.speech));
  return 0;
}
