/*
 * Exercises recording end to end with a fake microphone: start_recording opens a device through a
 * finder, FakeInput blocks are sent and drained into the capture, and stop_recording, or the
 * fixture's stop(), turns the take into a mono 16-bit WAV. The tests cover the header bytes, state
 * errors, start failures step by step, stream errors, name clashes, unwritable and full folders,
 * and a stop racing a slow start. Paths written through stop() are listed in `written` and removed
 * in TearDown, while tests that write into a Folder of their own rely on its destructor. Work that
 * needs another mount namespace or another user runs in a forked child through in_child.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <algorithm>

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

// Reads the whole file as raw bytes; a missing file yields an empty Bytes, since the stream then
// gives nothing.
Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  // Little-endian, as WAV header fields are, so bytes 10 00 00 00 read as 16; the top byte is
  // widened to 32 bits before its shift, so that shifting into bit 31 stays unsigned.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// Turns a start result into text for one EXPECT_EQ: the failure's text, or "(started)" when a
// sample rate came back, so an unexpected success shows as a readable mismatch.
std::string error_of(const Result<std::uint32_t>& r) {
  auto* f = std::get_if<Failure>(&r);
  return f ? f->text : "(started)";
}

// A folder of the test's own, removed with what is in it.
class Folder {
 public:
  Folder() {
    std::string name = std::string(g_get_tmp_dir()) + "/kivo-take-test-XXXXXX";
    // mkdtemp fills in the trailing XXXXXX in place, which is why the name is passed as writable
    // data and then kept; on failure the constructor throws, so no Folder exists without a real
    // directory.
    path_ = ::mkdtemp(name.data()) ? name : throw std::runtime_error("no scratch folder");
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) found.push_back(entry.path().filename());
    // Sorted, so that comparisons do not depend on directory order.
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string path_;
};

// Runs `body` in a child process and answers what it printed into the pipe: for what this
// process must not do itself (another mount namespace, another user).
std::string in_child(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return "(no pipe)";
  // After fork both processes hold both ends of the pipe, and each closes the end it does not use.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // The child calls _exit once it has written, so no destructors or exit handlers run in it: the
    // objects it inherited, such as a Folder, are not torn down twice, and the child never returns
    // into the test runner.
    std::string said = body();
    (void)!::write(ends[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[512];
  // Reads until end of file, which comes only once every write end is closed; the parent closed
  // its own write end above for this reason, or this read would never end.
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

// Its finder hands out a FakeDevice over the shared `input`, or no device when device_present is
// false; the lambda reads both members when it is called, so a test may replace `input` before
// starting.
class RecordingTest : public ::testing::Test {
 public:
  FindInputDevice finder() {
    return [this]() -> std::unique_ptr<platform::InputDevice> {
      if (!device_present) return nullptr;
      return std::make_unique<testing::FakeDevice>(input);
    };
  }
  // Stops with the default folder and records the written path so that TearDown removes it; a
  // Failure fails the expectation and answers nullopt, the same as an empty take, so tests that
  // must tell these apart call stop_recording directly.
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
  // Interleaved stereo blocks; the take holds the mean of each pair: (-3 + 0) / 2 = -1, (100 +
  // 200) / 2 = 150, (32767 + 32767) / 2 = 32767, and the lone 5 forms a frame of its own.
  input->send(std::vector<std::int16_t>{-3, 0, 100, 200});
  input->send(std::vector<std::int16_t>{32767, 32767, 5});
  input->drain();

  auto path = stop();
  ASSERT_TRUE(path);
  // The name carries this process's id and the sample count, 4.
  EXPECT_EQ(*path, std::string(g_get_tmp_dir()) + "/kivo-said-" + std::to_string(::getpid()) + "-4.wav");
  Bytes file = read_bytes(*path);
  // A 44-byte header, then 4 samples of 2 bytes each.
  ASSERT_EQ(file.size(), 44u + 8u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // The RIFF size counts everything after its own field: 36 header bytes plus 8 data bytes.
  EXPECT_EQ(u32_at(file, 4), 36u + 8u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32_at(file, 16), 16u);
  // Format 1, which is PCM, then a channel count of 1.
  EXPECT_EQ(u16_at(file, 20), 1u);
  EXPECT_EQ(u16_at(file, 22), 1u);
  EXPECT_EQ(u32_at(file, 24), 48000u);
  // The byte rate is 48000 samples × 2 bytes; block align 2 and 16 bits per sample follow.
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
  // The second start fails while the first capture keeps running, so the block sent after it still
  // lands in that take: 2 mono samples, 44 + 4 bytes.
  EXPECT_EQ(error_of(start_recording(recorder, finder())), "already recording");
  // The first take goes on undisturbed.
  input->send(std::vector<std::int16_t>{2, 2});
  input->drain();
  auto path = stop();
  ASSERT_TRUE(path);
  EXPECT_EQ(read_bytes(*path).size(), 44u + 4u);
  // The stop cleared the state, so a second stop has nothing to stop.
  EXPECT_EQ(std::get<Failure>(stop_recording(recorder)).text, "nothing is recording");
}

TEST_F(RecordingTest, ATakeWithoutSamplesAnswersNullAndWritesNothing) {
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
  input->send(std::vector<std::int16_t>{});
  input->drain();
  EXPECT_FALSE(stop());
  // take_path(0) is where a take of no samples would be named, and nothing is made there.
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
  // Each step gets a fresh FakeInput and a present device, so one step's fault does not carry into
  // the next; after each failure the recorder must not be recording and no capture thread may be
  // left running.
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
  // Sending nullopt makes the fake report a stream error, and the single line printed to stderr is
  // captured.
  input->send(std::nullopt);
  input->drain();
  std::string printed = ::testing::internal::GetCapturedStderr();
  input->send(std::vector<std::int16_t>{99, 99});
  EXPECT_EQ(printed, "microphone: The requested device is no longer available. For example, it has been unplugged.\n");
  EXPECT_TRUE(recorder.recording) << "the recording stays until it is stopped";
  auto path = stop();
  ASSERT_TRUE(path);
  Bytes file = read_bytes(*path);
  // Only the blocks sent before the error reach the file: (10 + 20) / 2 = 15 and (30 + 40) / 2 =
  // 35; the {99, 99} block sent afterwards is not in it.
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
  // Both takes are 2 samples long, so take_path gives both the same name and the second write
  // replaces the first.
  EXPECT_EQ(written[0], written[1]);
  EXPECT_EQ(u16_at(read_bytes(written[1]), 44), 222u);
}

TEST_F(RecordingTest, ATakeThatCannotBeWrittenIsKeptUntilAStopWritesIt) {
  Folder root;
  const std::string folder = root.path() + "/gone";  // a temporary folder that is not there
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
  input->send(std::vector<std::int16_t>{7, 7, 9, 9});
  input->drain();
  // The folder does not exist, so the write fails; the take moves to recorder.unsaved and the
  // recorder stops recording.
  auto failed = stop_recording(recorder, folder);
  ASSERT_TRUE(std::holds_alternative<Failure>(failed));
  EXPECT_EQ(std::get<Failure>(failed).text, "No such file or directory (os error 2)\n\n" + std::string(kTakeKept));
  EXPECT_FALSE(recorder.recording);
  EXPECT_EQ(recorder.unsaved.size(), 1u);

  // A new take may run meanwhile; its stop writes it first, the next stop the kept one.
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, finder())));
  input->send(std::vector<std::int16_t>{1, 1, 2, 2, 3, 3});
  input->drain();
  // Creating the folder now lets the next stops succeed.
  std::filesystem::create_directory(folder);
  std::vector<Bytes> files;
  // The loop's `written` and `stop` shadow the fixture's member and method, so these paths are not
  // listed for TearDown and go with `root` instead.
  for (int stop = 0; stop < 2; ++stop) {
    auto written = stop_recording(recorder, folder);
    ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(written)) << std::get<Failure>(written).text;
    const auto& path = std::get<std::optional<std::string>>(written);
    ASSERT_TRUE(path);
    files.push_back(read_bytes(*path));
  }
  // The new take, 3 stereo frames making 3 samples, is written first; the kept take of 2 samples,
  // 7 and 9, is written second.
  ASSERT_EQ(files[0].size(), 44u + 6u);
  ASSERT_EQ(files[1].size(), 44u + 4u);
  EXPECT_EQ(u16_at(files[1], 44), 7u);
  EXPECT_EQ(u16_at(files[1], 46), 9u);
  EXPECT_TRUE(recorder.unsaved.empty());
  // With unsaved empty and nothing recording, a stop is an error again.
  EXPECT_EQ(std::get<Failure>(stop_recording(recorder, folder)).text, "nothing is recording");
}

TEST_F(RecordingTest, AFullFolderKeepsTheTakeAndLeavesNoScratchFile) {
  // A 64 KiB tmpfs of its own, in a mount namespace of the child's own.
  Folder root;
  const std::string said = in_child([&] {
    // The child leaves the parent's mount namespace and makes every mount private, so the 64 KiB
    // tmpfs mounted over the Folder is seen only by the child and goes away with it.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", root.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      return std::string("(no tmpfs)");
    const std::string filler = root.path() + "/filler";
    {
      std::ofstream fill(filler, std::ios::binary);
      // Writes 4 KiB blocks until a write fails, which leaves the tmpfs full.
      std::string block(4096, 'x');
      while (fill.write(block.data(), block.size())) fill.flush();
    }
    Recorder own;
    auto input = std::make_shared<FakeInput>();
    auto find = [&]() -> std::unique_ptr<platform::InputDevice> { return std::make_unique<testing::FakeDevice>(input); };
    if (!std::holds_alternative<std::uint32_t>(start_recording(own, find))) return std::string("(no start)");
    input->send(std::vector<std::int16_t>(4000, 5));  // 2000 stereo frames
    input->drain();
    std::string out;
    // The first stop cannot fit 4044 bytes into the full tmpfs and fails; the count taken next
    // shows only the filler, so no partial or scratch file was left behind.
    auto first = stop_recording(own, root.path());
    out += std::holds_alternative<Failure>(first) ? std::get<Failure>(first).text : "(written)";
    out += "|" + std::to_string(std::distance(std::filesystem::directory_iterator(root.path()), {})) + " file|";
    std::filesystem::remove(filler);
    // With the filler gone, this stop writes the kept take: 44 + 2 × 2000 = 4044 bytes.
    auto second = stop_recording(own, root.path());
    const auto* path = std::get_if<std::optional<std::string>>(&second);
    out += path && *path ? std::to_string(std::filesystem::file_size(**path)) + " bytes" : "(not written)";
    return out;
  });
  // Mounting needs privileges that the run may lack, in which case the test is skipped rather than
  // failed.
  if (said == "(no tmpfs)") GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(said, "No space left on device (os error 28)\n\n" + std::string(kTakeKept) + "|1 file|" +
                      std::to_string(44 + 2 * 2000) + " bytes");
}

TEST(TakeFile, SomethingAtTheTakesNameThatCannotBeReplacedSendsTheTakeToAFreshName) {
  const std::vector<std::int16_t> samples{4, 5, 6};
  struct Planted {
    const char* what;
    std::function<void(const std::string& at)> plant;
    uid_t writer;  // the user who writes the take
  };
  const Planted cases[] = {
      {"a folder", [](const std::string& at) { std::filesystem::create_directory(at); }, 0},
      // In a folder every user may write to, only its owner can replace a file.
      {"a file of another user",
       [](const std::string& at) {
         std::ofstream(at) << "theirs";
         (void)!::chown(at.c_str(), 12345, 12345);
       },
       12346},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made writable by all with the sticky bit (01777), which is what keeps the second user from
    // replacing the planted file.
    Folder folder;
    ::chmod(folder.path().c_str(), 01777);
    const std::string said = in_child([&] {
      const std::string planted = take_path(samples.size(), folder.path());
      c.plant(planted);
      // Switches the group first and the user second, since after setresuid the process could no
      // longer change its group; without root this fails and the case is skipped.
      if (c.writer != 0 && (::setresgid(c.writer, c.writer, c.writer) != 0 || ::setresuid(c.writer, c.writer, c.writer) != 0))
        return std::string("(no user)");
      // 3 samples at 8000 Hz, so the file is 44 + 6 bytes.
      auto written = write_take(samples, 8000, folder.path());
      if (auto* failure = std::get_if<Failure>(&written)) return failure->text;
      const std::string& path = std::get<std::string>(written);
      std::string stem = planted.substr(0, planted.size() - 4);
      // A fresh name is the planted name without ".wav", then a hyphen, 6 more characters and
      // ".wav": 1 + 6 + 4 = 11 characters more than the stem.
      bool fresh = path.size() == stem.size() + 11 && path.rfind(stem + "-", 0) == 0 && path.ends_with(".wav");
      return std::string(fresh ? "fresh " : "at " + path + " ") + std::to_string(read_bytes(path).size());
    });
    if (said == "(no user)") continue;  // only root can be another user
    EXPECT_EQ(said, "fresh " + std::to_string(44 + 6));
    std::vector<std::string> names = folder.names();
    EXPECT_EQ(names.size(), 2u) << "the planted thing and the take, no scratch file";
  }
}

TEST_F(RecordingTest, AStopWaitsForAStartThatIsStillOpeningTheDevice) {
  std::mutex gate;
  std::unique_lock held(gate);
  // The finder blocks on `gate`, which the test holds, so the start stays inside device opening.
  auto slow = [&]() -> std::unique_ptr<platform::InputDevice> {
    std::lock_guard wait_here(gate);
    return std::make_unique<testing::FakeDevice>(input);
  };
  std::thread starting([&] { EXPECT_TRUE(std::holds_alternative<std::uint32_t>(start_recording(recorder, slow))); });
  // The sleeps give the start time to reach the finder and the stop time to begin waiting; they
  // order the two threads only by timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::optional<Result<std::optional<std::string>>> stopped;
  std::thread stopping([&] { stopped = stop_recording(recorder); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Releasing the gate lets the start finish; the stop, begun earlier, must then find that take
  // rather than nothing.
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
  // The command reads the Recorder from the app's states, registered above, and a stop with no
  // take becomes an error reply carrying the failure text.
  auto reply = testing::answer_directly(stop_record, &app, "stop_record", testing::json_body(nullptr));
  EXPECT_EQ(reply.kind, platform::InvokeReply::Kind::error);
  EXPECT_EQ(reply.text, "nothing is recording");
}

}  // namespace
}  // namespace kivo
