// lip_sync on a minute of speech against the bare tool: what the install check, the work
// folder and the capture add to the tool's own time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include <glib.h>

#include "lipsync/lipsync_commands.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The story goes to espeak-ng inside single quotes on a shell command line, so it must hold no
// single quote.
const char kText[] =
    "Once upon a time there was a small village at the edge of a great forest. Every morning the baker "
    "opened his shop, and the smell of fresh bread drifted down the narrow streets. The children ran to "
    "school, the farmers walked to their fields, and the old miller sat by the river watching the water "
    "turn his wheel. One day a stranger arrived with a wooden box on his back. He said the box could hold "
    "any sound in the world, and that he would trade it for a single loaf of bread. The baker laughed, but "
    "his daughter was curious, and she gave the stranger her own breakfast. He opened the box, and out came "
    "the song of a bird that nobody in the village had ever heard before. It filled the square and the "
    "houses and the hills, and for one whole summer the village sang along with it.";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int fail(const std::string& why) {
  std::fprintf(stderr, "lipsync_bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round: a count that is zero, negative or not a number becomes 1.
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // The process id in the folder name keeps two runs at the same time from sharing files.
  fs::path root = fs::temp_directory_path() / ("kivo-lipsync-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "tmp");
  fs::path raw = root / "raw.wav", wav_path = root / "said.wav";
  std::string speak = std::string(KIVO_ESPEAK_NG) + " -w '" + raw.string() + "' '" + kText + "'";
  // Exactly a minute: the story is longer, or padded with silence when the voice is quick.
  std::string resample = std::string(KIVO_FFMPEG) + " -loglevel error -y -i '" + raw.string() +
                         "' -af apad -t 60 -ar 16000 -ac 1 -c:a pcm_s16le '" + wav_path.string() + "'";
  if (std::system(speak.c_str()) != 0 || std::system(resample.c_str()) != 0) return fail("no speech");
  std::ifstream in(wav_path, std::ios::binary);
  kivo::platform::Bytes wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Samples after the 44-byte WAV header at 16 kHz, 2 bytes each, mono: 1,920,044 bytes give
  // (1,920,044 − 44) / 32,000 = 60.0 s.
  const double speech = double(wav.size() - 44) / (16000 * 2);

  const auto& tool = kivo::lip_sync_tool();
  const std::string app = (root / "data").string(), temp = (root / "tmp").string();
  // The tool refuses the empty body; all this call is for is the install.
  (void)kivo::lip_sync_voice({}, app, temp, tool);
  const std::string program = (fs::path(app) / tool.folder / tool.program).string();
  // The program's presence under the data folder is the only sign the install ran, since that
  // call's answer is thrown away.
  if (!fs::exists(program)) return fail("the install did not happen");

  // Each side keeps its fastest round; any real time is below the 1e9 start.
  double best_command = 1e9, best_bare = 1e9;
  std::string cues;
  // Each round times the whole command first, then the bare tool on the same WAV.
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    auto result = kivo::lip_sync_voice(wav, app, temp, tool);
    // Timed before the answer is checked, so a failing round still records its time before the
    // program stops.
    best_command = std::min(best_command, seconds_since(start));
    if (auto* failure = std::get_if<kivo::Failure>(&result)) return fail(failure->text);
    cues = std::get<std::string>(result);

    std::string out = (root / "bare.tsv").string();
    // The list must end in nullptr for g_spawn_sync, and the path is used as given because no path
    // search is asked for.
    const char* args[] = {program.c_str(), "-q", "-f", "tsv", "--extendedShapes", "GHX", "-o", out.c_str(),
                          wav_path.c_str(), nullptr};
    gchar* child_out = nullptr;
    gchar* child_err = nullptr;
    gint status = 0;
    start = Clock::now();
    // Output and errors are collected into buffers, so the bare run also pays for capturing them.
    gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(args), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                &child_out, &child_err, &status, nullptr);
    best_bare = std::min(best_bare, seconds_since(start));
    g_free(child_out);
    g_free(child_err);
    // Checked only after both buffers are freed, so a failing run returns without holding them.
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) return fail("the bare tool failed");
  }
  fs::remove_all(root);

  // One cue per line of the last round's output.
  long lines = std::count(cues.begin(), cues.end(), '\n');
  std::printf("speech: %.1f s, %ld cues\n", speech, lines);
  std::printf("lip_sync: %.3f s, %.1f s of speech per second\n", best_command, speech / best_command);
  std::printf("bare tool: %.3f s, %.1f s of speech per second\n", best_bare, speech / best_bare);
  // Above 1 is what lip_sync adds: 2.2 s against 2.0 s prints 1.100.
  std::printf("ratio %.3f\n", best_command / best_bare);
  return 0;
}
