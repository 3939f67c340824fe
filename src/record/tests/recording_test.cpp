#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <glib.h>

#include "platform/tests/fake_app.h"
#include "record/record_commands.h"
#include "record/recording.h"
#include "record/take_file.h"
#include "record/tests/fake_input.h"

namespace kivo {
namespace {

using platform::Bytes;
using testing::FakeInput;

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

std::string error_of(const Result<std::uint32_t>& r) {
  auto* f = std::get_if<Failure>(&r);
  return f ? f->text : "(started)";
}

class RecordingTest : public ::testing::Test {
 public:
  FindInputDevice finder() {
    return [this]() -> std::unique_ptr<platform::InputDevice> {
      if (!device_present) return nullptr;
      return std::make_unique<testing::FakeDevice>(input);
    };
  }
  std::optional<std::string> stop() {
    auto r = stop_recording(recorder);
    EXPECT_TRUE(std::holds_alternative<std::optional<std::string>>(r));
    if (auto* path = std::get_if<std::optional<std::string>>(&r)) {
      if (*path) written.push_back(**path);
      return *path;
    }
    return std::nullopt;
  }
  void TearDown() override {
    for (const auto& p : written) std::filesystem::remove(p);
  }

  bool device_present = true;
  std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
  Recorder recorder;
  std::vector<std::string> written;
};

TEST_F(RecordingTest, ATakeBecomesAMonoWavNamedByProcessAndLength) {
  auto started = start_recording(recorder, finder());
  ASSERT_EQ(std::get<std::uint32_t>(started), 48000u);
  input->send(std::vector<std::int16_t>{-3, 0, 100, 200});
  input->send(std::vector<std::int16_t>{32767, 32767, 5});
  input->drain();

  auto path = stop();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::string(g_get_tmp_dir()) + "/kivo-said-" + std::to_string(::getpid()) + "-4.wav");
  Bytes file = read_bytes(*path);
  ASSERT_EQ(file.size(), 44u + 8u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(u32_at(file, 4), 36u + 8u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32_at(file, 16), 16u);
  EXPECT_EQ(u16_at(file, 20), 1u);
  EXPECT_EQ(u16_at(file, 22), 1u);
  EXPECT_EQ(u32_at(file, 24), 48000u);
  EXPECT_EQ(u32_at(file, 28), 96000u);
  EXPECT_EQ(u16_at(file, 32), 2u);
  EXPECT_EQ(u16_at(file, 34), 16u);
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(u32_at(file, 40), 8u);
  const std::vector<std::int16_t> mono{-1, 150, 32767, 5};
  for (std::size_t i = 0; i < mono.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(u16_at(file, 44 + 2 * i)), mono[i]) << i;
  EXPECT_EQ(input->threads_running, 0) << "the capture thread ends before the file is written";
}

TEST_F(RecordingTest, StartAndStopAnswerTheirStateErrors) {
  EXPECT_EQ(std::get<Failure>(stop_recording(recorder)).text, "nothing is recording");
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
  input->send(std::vector<std::int16_t>{1, 1});
  input->drain();
  EXPECT_EQ(error_of(start_recording(recorder, finder())), "already recording");
  // The first take goes on undisturbed.
  input->send(std::vector<std::int16_t>{2, 2});
  input->drain();
  auto path = stop();
  ASSERT_TRUE(path);
  EXPECT_EQ(read_bytes(*path).size(), 44u + 4u);
  EXPECT_EQ(std::get<Failure>(stop_recording(recorder)).text, "nothing is recording");
}

TEST_F(RecordingTest, ATakeWithoutSamplesAnswersNullAndWritesNothing) {
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
  input->send(std::vector<std::int16_t>{});
  input->drain();
  EXPECT_FALSE(stop());
  EXPECT_FALSE(std::filesystem::exists(take_path(0)));
}

TEST_F(RecordingTest, StartFailuresSayWhichStepAndStoreNothing) {
  struct Step {
    std::string name;
    std::function<void(RecordingTest&)> arrange;
    std::string error;
  };
  const std::vector<Step> steps{
      {"no device", [](RecordingTest& t) { t.device_present = false; }, "No microphone was found."},
      {"configuration", [](RecordingTest& t) { t.input->config_error = "it broke"; },
       "The microphone could not be read: it broke"},
      {"24-bit format", [](RecordingTest& t) { t.input->config.format = "i24"; },
       "The microphone speaks i24, which Kivo cannot read."},
      {"double format", [](RecordingTest& t) { t.input->config.format = "f64"; },
       "The microphone speaks f64, which Kivo cannot read."},
      {"open", [](RecordingTest& t) { t.input->build_error = "no room"; },
       "The microphone could not be opened: no room"},
      {"start", [](RecordingTest& t) { t.input->play_error = "gone"; }, "The microphone would not start: gone"},
  };
  for (const auto& step : steps) {
    device_present = true;
    input = std::make_shared<FakeInput>();
    step.arrange(*this);
    EXPECT_EQ(error_of(start_recording(recorder, finder())), step.error) << step.name;
    EXPECT_FALSE(recorder.recording) << step.name;
    EXPECT_EQ(input->threads_running, 0) << step.name;
  }
}

TEST_F(RecordingTest, AStreamErrorPrintsOneLineAndTheTakeKeepsWhatCameBefore) {
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
  input->send(std::vector<std::int16_t>{10, 20, 30, 40});
  ::testing::internal::CaptureStderr();
  input->send(std::nullopt);
  input->drain();
  std::string printed = ::testing::internal::GetCapturedStderr();
  input->send(std::vector<std::int16_t>{99, 99});
  EXPECT_EQ(printed, "microphone: The requested device is no longer available. For example, it has been unplugged.\n");
  EXPECT_TRUE(recorder.recording) << "the recording stays until it is stopped";
  auto path = stop();
  ASSERT_TRUE(path);
  Bytes file = read_bytes(*path);
  ASSERT_EQ(file.size(), 44u + 4u);
  EXPECT_EQ(u16_at(file, 44), 15u);
  EXPECT_EQ(u16_at(file, 46), 35u);
}

TEST_F(RecordingTest, TwoTakesOfOneLengthShareTheirFileAndTheLaterWins) {
  for (std::int16_t value : {111, 222}) {
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
    input->send(std::vector<std::int16_t>{value, value});
    input->drain();
    ASSERT_TRUE(stop());
  }
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], written[1]);
  EXPECT_EQ(u16_at(read_bytes(written[1]), 44), 222u);
}

TEST_F(RecordingTest, AStopWaitsForAStartThatIsStillOpeningTheDevice) {
  std::mutex gate;
  std::unique_lock held(gate);
  auto slow = [&]() -> std::unique_ptr<platform::InputDevice> {
    std::lock_guard wait_here(gate);
    return std::make_unique<testing::FakeDevice>(input);
  };
  std::thread starting([&] { EXPECT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, slow))); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::optional<Result<std::optional<std::string>>> stopped;
  std::thread stopping([&] { stopped = stop_recording(recorder); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  held.unlock();
  starting.join();
  stopping.join();
  // The stop found the started take (empty, so null), not "nothing is recording".
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(*stopped));
  EXPECT_FALSE(recorder.recording);
}

TEST(RecordCommands, StopWithoutATakeAnswersTheError) {
  testing::FakeApp app;
  Recorder recorder;
  app.states().add(recorder);
  auto reply = testing::answer_directly(stop_record, &app, "stop_record", testing::json_body(nullptr));
  EXPECT_EQ(reply.kind, platform::InvokeReply::Kind::error);
  EXPECT_EQ(reply.text, "nothing is recording");
}

}  // namespace
}  // namespace kivo
