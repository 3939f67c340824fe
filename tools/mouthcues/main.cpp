// mouthcues: listens to a recording of speech and writes which mouth shape shows when.
//   mouthcues [-q] [-f tsv] [--extendedShapes GHX] [-o <output.tsv>] <recording.wav>
// The speech model lies in "model" beside the executable. Exit status 0 on success; otherwise
// 1 with one line saying why on the error output.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "mouth_shapes.h"
#include "phone_recognizer.h"
#include "phone_sound.h"
#include "version.h"
#include "wav_file.h"

namespace {

// Prints the reason on its own line and returns 1, so each caller can end `main` with `return
// fail(...)` and give exit status 1.
int fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

// Reads the `/proc/self/exe` link. If it cannot be read, or holds no slash, the folder is ".".
std::string folder_of_executable() {
  std::vector<char> buffer(4096);
  // `readlink` writes no terminating zero, so the returned length, not a terminator, bounds the
  // path.
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return ".";
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

const char kUsage[] = "usage: mouthcues [-q] [-f tsv] [--extendedShapes GHX] [-o <output.tsv>] <recording.wav>";

}  // namespace

// No global state is kept: options fill `output`, `input` and `shapes`, then the wav is read,
// phones are recognised, measured and turned into cues.
int main(int argc, char** argv) {
  std::string output, input;
  mouthcues::Shapes shapes;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Consumes the following argument by advancing `i`, so the loop skips it. Gives null when the
    // option is last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Quiet is accepted and ignored, as the tool prints nothing but errors anyway.
    if (arg == "-q" || arg == "--quiet") continue;
    if (arg == "--version") {
      std::printf("mouthcues %s\n", mouthcues::kVersion);
      return 0;
    }
    if (arg == "-f" || arg == "--exportFormat") {
      const char* format = value();
      if (!format || std::string_view(format) != "tsv") return fail("only the tsv format is written");
    } else if (arg == "--extendedShapes") {
      const char* letters = value();
      // `parse_shapes` first clears all three flags, so the given letters replace the default of
      // all shapes allowed.
      if (!letters || !mouthcues::parse_shapes(letters, shapes))
        return fail("--extendedShapes takes letters out of G, H and X");
    } else if (arg == "-o" || arg == "--output") {
      const char* path = value();
      if (!path) return fail(kUsage);
      output = path;
    } else if (!arg.empty() && arg[0] == '-') {
      return fail("unknown option " + std::string(arg) + "\n" + kUsage);
    } else if (input.empty()) {
      input = arg;
    } else {
      return fail(kUsage);
    }
  }
  if (input.empty()) return fail(kUsage);

  std::ifstream in(input, std::ios::binary);
  if (!in) return fail("could not read " + input);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail("could not read " + input);

  mouthcues::Samples samples;
  std::string error;
  if (!mouthcues::read_wav(bytes, samples, error)) return fail(error);

  // The model is looked up beside the executable, not in the working directory.
  std::string model = folder_of_executable() + "/model";
  std::vector<mouthcues::Phone> phones;
  if (!mouthcues::recognise_phones(samples, model + "/en-us", model + "/en-us-phone.lm.bin", phones, error))
    return fail(error);
  // Measures on the recording as read; the recogniser's noise floor is added to a copy only.
  mouthcues::measure_phones(samples.mono, samples.rate, phones);

  // Example: 48000 mono samples at 16000 Hz give a length of 3.0 seconds.
  double length = double(samples.mono.size()) / samples.rate;
  std::string tsv = mouthcues::tsv_of(mouthcues::cues_of(phones, length, shapes));
  if (output.empty()) {
    std::fwrite(tsv.data(), 1, tsv.size(), stdout);
    // Flushing reports a failed write to standard output, which `fwrite`'s buffering would
    // otherwise hide.
    return std::fflush(stdout) == 0 ? 0 : fail("could not write the cues");
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << tsv;
  // Closing flushes the stream, so a write error is in its state before it is tested.
  out.close();
  if (!out) return fail("could not write " + output);
  return 0;
}
