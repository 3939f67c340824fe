// The program's own tool, installed from the executable's data and run on espeak-ng speech.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "lipsync/lipsync_commands.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes.
platform::Bytes slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string answer_of(const Result<std::string>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return "(error: " + failure->text + ")";
  return std::get<std::string>(result);
}

class RealTool : public ::testing::Test {
 protected:
  // Only tmp is created; the data folder is left for the first sync to create and install into.
  void SetUp() override {
    root = fs::temp_directory_path() / ("kivo-mouthcues-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
  }
  void TearDown() override { fs::remove_all(root); }

  // Speaks the sentence into raw.wav with the program named by KIVO_ESPEAK_NG, then has
  // KIVO_FFMPEG resample it into said.wav as 16 kHz mono 16-bit PCM. The sentence goes inside
  // single quotes in a shell command, so it must not contain one.
  platform::Bytes speech(const std::string& sentence) {
    fs::path raw = root / "raw.wav", wav = root / "said.wav";
    std::string speak = std::string(KIVO_ESPEAK_NG) + " -w '" + raw.string() + "' '" + sentence + "'";
    std::string resample = std::string(KIVO_FFMPEG) + " -loglevel error -y -i '" + raw.string() +
                           "' -ar 16000 -ac 1 -c:a pcm_s16le '" + wav.string() + "'";
    EXPECT_EQ(std::system(speak.c_str()), 0);
    EXPECT_EQ(std::system(resample.c_str()), 0);
    return slurp(wav);
  }

  // Runs the compiled-in tool with root/data as the application folder, so the first call installs
  // it.
  Result<std::string> sync(const platform::Bytes& wav) {
    return lip_sync_voice(wav, (root / "data").string(), (root / "tmp").string(), lip_sync_tool());
  }

  fs::path root;
};

// Every file carries data, and the only executable one is the program itself.
TEST_F(RealTool, TheTableCarriesTheToolAndItsModel) {
  const LipSyncTool& tool = lip_sync_tool();
  EXPECT_EQ(std::string(tool.folder).rfind("mouthcues-", 0), 0u);
  std::vector<std::string> names;
  for (const auto& file : tool.files) {
    names.push_back(std::string(file.name));
    EXPECT_GT(file.data.size(), 0u) << file.name;
    EXPECT_EQ(file.executable, file.name == tool.program) << file.name;
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "mouthcues"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "model/en-us/mdef"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "model/en-us-phone.lm.bin"), names.end());
  // Stored plainly: the model file arrives byte for byte.
  for (const auto& file : tool.files)
    if (file.name == "model/en-us-phone.lm.bin") {
      // The embedded model must equal the file in MOUTHCUES_DIR byte for byte.
      auto stored = slurp(fs::path(MOUTHCUES_DIR) / "model/en-us-phone.lm.bin");
      EXPECT_TRUE(std::equal(file.data.begin(), file.data.end(), stored.begin(), stored.end()));
    }
}

TEST_F(RealTool, SpeechGivesMouthsBetweenRestsAndSilenceGivesTheRestAlone) {
  std::string said = answer_of(sync(speech("Good morning. This is a test of the mouth shapes.")));
  // Speech is expected to open and close on the rest shape X with at least six cue lines, and
  // every installed file must have its table size.
  ASSERT_EQ(said.rfind("0.00\tX\n", 0), 0u) << said;
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(said.substr(said.size() - 3), "\tX\n") << said;
  EXPECT_GE(std::count(said.begin(), said.end(), '\n'), 6) << said;

  for (const auto& file : lip_sync_tool().files)
    EXPECT_EQ(fs::file_size(root / "data" / lip_sync_tool().folder / file.name), file.data.size()) << file.name;

  // The 44 header bytes are followed by 32000 zero sample bytes, which should yield only the
  // opening rest cue.
  platform::Bytes silence(44, 0);
  const char header[] = "RIFF\x24\x7d\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x80\x3e\0\0\0\x7d\0\0\2\0\x10\0data\0\x7d\0\0";
  std::copy(header, header + 44, silence.begin());
  silence.resize(44 + 32000, 0);
  EXPECT_EQ(answer_of(sync(silence)), "0.00\tX\n");
}

TEST_F(RealTool, ADamagedRecordingAnswersTheToolsReason) {
  // An empty recording makes the tool fail, and its own reason from error output becomes the
  // answer.
  EXPECT_EQ(answer_of(sync(platform::Bytes{})), "(error: the recording is not a WAV file)");
}

}  // namespace
}  // namespace kivo
