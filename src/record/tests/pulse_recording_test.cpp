// Takes from a real PulseAudio server: the one the test services start (its default source is
// a float mono sine), and servers of a test's own for the sources that need a different
// default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/bridge.h"
#include "record/recording.h"
#include "record/tests/pulse_daemon.h"

namespace kivo {
namespace {

using platform::Bytes;

struct Take {
  double elapsed = 0;  // seconds between the start and the stop
  std::uint32_t rate = 0;
  std::vector<std::int16_t> samples;
  std::uint16_t channels_in_file = 0;
};

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Records for about `seconds` and reads the take file back (and removes it).
Take record_for(double seconds) {
  Recorder recorder;
  Take take;
  auto started = start_recording(recorder);
  if (auto* f = std::get_if<Failure>(&started)) {
    ADD_FAILURE() << f->text;
    return take;
  }
  take.rate = std::get<std::uint32_t>(started);
  auto from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto stopped = stop_recording(recorder);
  take.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  auto* path = std::get_if<std::optional<std::string>>(&stopped);
  if (!path || !*path) {
    ADD_FAILURE() << (path ? "an empty take" : std::get<Failure>(stopped).text);
    return take;
  }
  std::ifstream in(**path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(**path);
  EXPECT_GE(file.size(), 44u);
  EXPECT_EQ(u32_at(file, 24), take.rate);
  EXPECT_EQ(u32_at(file, 40), file.size() - 44);
  take.channels_in_file = static_cast<std::uint16_t>(file[22] | file[23] << 8);
  for (std::size_t at = 44; at + 1 < file.size(); at += 2)
    take.samples.push_back(static_cast<std::int16_t>(file[at] | file[at + 1] << 8));
  return take;
}

int loudest(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (auto s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Test sources deliver in bursts: the sine source renders 2 s blocks ahead of time, and a
// null sink's monitor starts a second or two late. So the take is bounded, not exact.
void expect_a_take_of(const Take& take, double hz) {
  EXPECT_EQ(take.channels_in_file, 1);
  double got = static_cast<double>(take.samples.size()) / take.rate;
  EXPECT_GT(got, take.elapsed - 2.0) << "elapsed " << take.elapsed;
  EXPECT_LT(got, take.elapsed + 2.1) << "elapsed " << take.elapsed;
  // A tone read in the wrong format would not cross zero at its own rate.
  int crossings = 0;
  for (std::size_t i = 1; i < take.samples.size(); ++i)
    crossings += (take.samples[i - 1] < 0) != (take.samples[i] < 0);
  EXPECT_NEAR(crossings / got, 2 * hz, 0.05 * 2 * hz);
}

TEST(PulseRecording, TheServicesSineSourceGivesASineTake) {
  if (!std::getenv("XDG_RUNTIME_DIR")) GTEST_SKIP() << "no sound server: run under scripts/with-services.sh";
  Take take = record_for(2.5);
  EXPECT_EQ(take.rate, 44100u);
  expect_a_take_of(take, 440);
  EXPECT_GT(loudest(take.samples), 3000);
}

TEST(PulseRecording, AStereoS16MonitorIsMixedToMono) {
  testing::PulseDaemon daemon({"module-null-sink sink_name=kivo_s16 format=s16le channels=2 rate=48000",
                               "module-sine sink=kivo_s16 frequency=440"});
  ASSERT_TRUE(daemon.ok());
  ASSERT_TRUE(daemon.pactl({"set-default-source", "kivo_s16.monitor"}));
  Take take = record_for(2.5);
  EXPECT_EQ(take.rate, 48000u);
  expect_a_take_of(take, 440);
  EXPECT_GT(loudest(take.samples), 1000);
}

TEST(PulseRecording, A24BitSourceIsRefusedByName) {
  testing::PulseDaemon daemon({"module-null-sink sink_name=kivo_s24 format=s24le"});
  ASSERT_TRUE(daemon.ok());
  ASSERT_TRUE(daemon.pactl({"set-default-source", "kivo_s24.monitor"}));
  Recorder recorder;
  auto started = start_recording(recorder);
  ASSERT_TRUE(std::holds_alternative<Failure>(started));
  EXPECT_EQ(std::get<Failure>(started).text, "The microphone speaks i24, which Kivo cannot read.");
  EXPECT_FALSE(recorder.recording);
}

TEST(PulseRecording, NoServerMeansNoMicrophone) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/kivo-no-server", 1);
  Recorder recorder;
  auto started = start_recording(recorder);
  ::unsetenv("PULSE_SERVER");
  ASSERT_TRUE(std::holds_alternative<Failure>(started));
  EXPECT_EQ(std::get<Failure>(started).text, "No microphone was found.");
}

TEST(PulseRecording, ASourceThatGoesAwayEndsTheTakeWithOneLine) {
  testing::PulseDaemon daemon({"module-null-sink sink_name=kivo_gone format=s16le channels=1 rate=16000"});
  ASSERT_TRUE(daemon.ok());
  ASSERT_TRUE(daemon.pactl({"set-default-source", "kivo_gone.monitor"}));
  Recorder recorder;
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder)));
  for (int i = 0; i < 100 && recorder.recording->samples->copy().size() < 1600; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(daemon.pactl({"unload-module", "module-null-sink"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "microphone: The requested device is no longer available. For example, it has been unplugged.\n");
  auto stopped = stop_recording(recorder);
  auto* path = std::get_if<std::optional<std::string>>(&stopped);
  ASSERT_TRUE(path && *path) << "what came before the error is kept";
  EXPECT_GE(std::filesystem::file_size(**path), 44u + 2u * 1600u);
  std::filesystem::remove(**path);
}

}  // namespace
}  // namespace kivo
