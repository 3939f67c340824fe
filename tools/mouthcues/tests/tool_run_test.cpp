// The built tool on real speech, as the program runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "speech.h"
#include "tool_process.h"

namespace mouthcues {
namespace {

namespace fs = std::filesystem;

using testing::lines_of;
using testing::ToolResult;

// Each test gets an empty folder named after the process id, so test processes running at the same
// time don't share output files; TearDown deletes it with everything the tool wrote.
class ToolRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mouthcues-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Goes through run_tool, which deletes mouths.tsv before each run, so an empty tsv in a result
  // means the tool wrote nothing in that run.
  ToolResult run(const fs::path& wav) { return testing::run_tool(wav, dir); }

  fs::path dir;
};

TEST_F(ToolRun, ASentenceChangesTheMouthBetweenRestMouths) {
  fs::path wav = dir / "said.wav";
  ASSERT_TRUE(testing::say("Hello there. My mouth moves when I speak, and it rests when I stop.", wav));
  ToolResult result = run(wav);
  ASSERT_EQ(result.status, 0) << result.error_output;
  EXPECT_EQ(result.error_output, "");
  auto cues = lines_of(result.tsv);
  ASSERT_GE(cues.size(), 8u) << result.tsv;
  // The tool must start on the rest mouth at exactly 0.00 s and end on it after the last word.
  EXPECT_EQ(cues.front(), std::make_pair(0.0, 'X'));
  EXPECT_EQ(cues.back().second, 'X');
  std::set<char> mouths;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    mouths.insert(cues[i].second);
    EXPECT_TRUE(std::string("XABCDEFGH").find(cues[i].second) != std::string::npos) << cues[i].second;
    if (i > 0) {
      // Times strictly rise and no cue repeats the mouth before it, so each line marks a real
      // change of shape.
      EXPECT_GT(cues[i].first, cues[i - 1].first) << result.tsv;
      EXPECT_NE(cues[i].second, cues[i - 1].second) << result.tsv;
    }
  }
  // Synthetic speech is recognised roughly: ask only for several open and closed shapes.
  EXPECT_GE(mouths.size(), 4u) << result.tsv;
  EXPECT_LT(cues.back().first, 6.0);
}

TEST_F(ToolRun, SilenceIsTheRestMouthAlone) {
  fs::path wav = dir / "silence.wav";
  ASSERT_TRUE(testing::silence(2, wav));
  ToolResult result = run(wav);
  ASSERT_EQ(result.status, 0) << result.error_output;
  // Two seconds of digital silence must give the whole file as one line, with the time printed to
  // two decimals.
  EXPECT_EQ(result.tsv, "0.00\tX\n");
}

TEST_F(ToolRun, ADamagedRecordingFailsWithOneLineAndNoOutput) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  // The header-only bytes are built with an explicit length of 16 because they hold NUL bytes;
  // they stop right after the fmt tag, before its length field.
  const Case cases[] = {
      {"empty", "", "the recording is not a WAV file\n"},
      {"text", "this is not a sound file at all", "the recording is not a WAV file\n"},
      {"header only", std::string("RIFF\0\0\0\0WAVEfmt ", 16), "the recording is damaged: it has no readable sound data\n"},
  };
  for (const auto& c : cases) {
    fs::path wav = dir / "damaged.wav";
    std::ofstream(wav, std::ios::binary) << c.bytes;
    ToolResult result = run(wav);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.error_output, c.error) << c.what;
    EXPECT_EQ(result.tsv, "") << c.what;
  }
}

TEST_F(ToolRun, AMissingRecordingOrABadOptionFails) {
  ToolResult missing = run(dir / "nowhere.wav");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.error_output.find("could not read"), std::string::npos) << missing.error_output;

  // Run directly, since run_tool always passes GHX; only the exit status is checked, and stderr is
  // dropped.
  std::string command = std::string(MOUTHCUES_TOOL) + " --extendedShapes Q x.wav 2>/dev/null";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace mouthcues
