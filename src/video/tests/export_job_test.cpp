/*
 * Drives the export commands end to end through an ExportApp, using the ffmpeg the build names or
 * shell-script programs that use_ffmpeg_at puts in its place. The fixture sets the real program
 * before each test and clears the override after it, so a test that swaps the program leaves
 * nothing behind. Outputs are checked with probe_streams and first_frame, and the files each path
 * keeps or deletes with exists and appears. PageBuffers plays the page's side of shared body
 * buffers, to show that a frame's buffer stays untouched until ffmpeg has read it.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <variant>
#include <cstring>
#include <iterator>

#include <glib.h>

#include "platform/process_info.h"
#include "platform/shared_buffers.h"
#include "video/export_commands.h"
#include "video/export_audio_file.h"
#include "video/ffmpeg_location.h"
#include "video/tests/export_test_support.h"

namespace kivo {
namespace {

using platform::Bytes;
using platform::InvokeReply;
using testing::ExportApp;
using testing::ScratchDir;
using testing::answer_directly;

// More than any pipe holds (1 MiB at most for a user), so writing it can only end when the
// reader has taken it or is gone.
const std::size_t kMoreThanAPipe = 8u << 20;

// A command that succeeds without a value answers JSON null; any other reply, errors included,
// gives false.
bool is_null(const InvokeReply& reply) { return reply.kind == InvokeReply::Kind::json && reply.text == "null"; }

// A reply that is not an error turns into a marked string, so a failing EXPECT_EQ shows what came
// back instead.
std::string error_of(const InvokeReply& reply) {
  return reply.kind == InvokeReply::Kind::error ? reply.text : "(no error: " + reply.text + ")";
}

// Answers the first stream whose codec_type matches, or null, so the tests need not rely on the
// order of the streams.
const nlohmann::json* stream_of(const std::vector<nlohmann::json>& streams, const char* type) {
  for (const auto& s : streams)
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

// Rows from the bottom up, as the page sends them: the lower half white, the upper half black.
Bytes two_band_frame(std::uint32_t width, std::uint32_t height) {
  // Starts all black and opaque. Row i covers bytes i*width*4 up to (i+1)*width*4, so the first
  // height/2 rows, sent first, turn white, and their alpha stays 255.
  Bytes frame = testing::solid_frame(width, height, 0, 0, 0, 255);
  for (std::uint32_t row = 0; row < height / 2; ++row)
    std::fill(frame.begin() + row * width * 4, frame.begin() + (row + 1) * width * 4, 255);
  return frame;
}

class ExportJobTest : public ::testing::Test {
 protected:
  // Every test starts with the real ffmpeg; TearDown clears the override, since nothing else
  // restores the default.
  void SetUp() override { use_ffmpeg_at(KIVO_FFMPEG); }
  void TearDown() override { use_ffmpeg_at(std::nullopt); }

  void export_frames(const Bytes& frame, int count) {
    // Each frame must answer null; the index in the message names the frame that did not.
    for (int i = 0; i < count; ++i) ASSERT_TRUE(is_null(app.frame(frame))) << "frame " << i;
  }

  ScratchDir dir;
  ExportApp app;
};

TEST_F(ExportJobTest, Mp4OfTwelveFramesIsH264InYuv420pTaggedBt709) {
  const std::string out = dir.path("anim.mp4");
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 32, 18))));
  export_frames(two_band_frame(32, 18), 12);
  ASSERT_TRUE(is_null(app.finish()));

  auto streams = testing::probe_streams(out);
  ASSERT_EQ(streams.size(), 1u);
  const auto& video = streams[0];
  EXPECT_EQ(video["codec_type"], "video");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  EXPECT_EQ(video["width"], 32);
  EXPECT_EQ(video["height"], 18);
  // Twelve decoded frames show that every write reached ffmpeg as a whole frame.
  EXPECT_EQ(video["nb_read_frames"], "12");
  EXPECT_EQ(video["color_space"], "bt709");
  EXPECT_EQ(video["color_range"], "tv");

  // The first rows the page sent are the bottom of the picture.
  Bytes picture = testing::first_frame(out, "rgb24");
  ASSERT_EQ(picture.size(), 32u * 18 * 3);
  // Index (row*32+16)*3 is the red byte at column 16 of a row. The white rows were sent first, so
  // the vflip must put them at the bottom.
  EXPECT_LT(picture[(1 * 32 + 16) * 3], 40) << "top row";
  EXPECT_GT(picture[(16 * 32 + 16) * 3], 215) << "bottom row";
}

TEST_F(ExportJobTest, Mp4WithSoundtrackHasAac48000AndTheTemporaryWavIsDeleted) {
  // export_audio answers the path of the temporary WAV as a JSON string.
  InvokeReply audio = app.audio(testing::tone_wav(44100, 2, 0.5));
  ASSERT_EQ(audio.kind, InvokeReply::Kind::json) << audio.text;
  const std::string wav = nlohmann::json::parse(audio.text).get<std::string>();
  ASSERT_TRUE(testing::exists(wav));

  const std::string out = dir.path("voiced.mp4");
  auto args = testing::mp4_args(out, 32, 18);
  args["audio"] = wav;
  ASSERT_TRUE(is_null(app.start(args)));
  export_frames(testing::solid_frame(32, 18, 200, 40, 40, 255), 12);
  ASSERT_TRUE(is_null(app.finish()));

  auto streams = testing::probe_streams(out);
  ASSERT_EQ(streams.size(), 2u);
  const auto* video = stream_of(streams, "video");
  const auto* sound = stream_of(streams, "audio");
  ASSERT_TRUE(video && sound);
  EXPECT_EQ((*video)["codec_name"], "h264");
  EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
  EXPECT_EQ((*sound)["codec_name"], "aac");
  // A 44100 Hz tone comes out at 48000 Hz because the arguments pass -ar 48000.
  EXPECT_EQ((*sound)["sample_rate"], "48000");
  // export_audio wrote this WAV, so releasing the job after finish deletes it.
  EXPECT_FALSE(testing::exists(wav));
}

TEST_F(ExportJobTest, OddSizeIsPaddedByOnePixelInTheBackgroundColour) {
  const std::string out = dir.path("odd.mp4");
  // 33x17 is padded to 34x18 by ceil(iw/2)*2 and ceil(ih/2)*2, and #c0c0c0ff gives the padding
  // colour 0xc0c0c0 once its alpha is dropped.
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 33, 17, "#c0c0c0ff"))));
  export_frames(testing::solid_frame(33, 17, 0, 0, 0, 255), 12);
  ASSERT_TRUE(is_null(app.finish()));

  auto streams = testing::probe_streams(out);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["width"], 34);
  EXPECT_EQ(streams[0]["height"], 18);

  Bytes picture = testing::first_frame(out, "rgb24");
  ASSERT_EQ(picture.size(), 34u * 18 * 3);
  auto red_at = [&](int x, int y) { return int(picture[(y * 34 + x) * 3]); };
  // Rows and columns near the corners are skipped, and the tolerance of 24 allows for the lossy
  // round trip through yuv420p.
  for (int y = 2; y < 15; ++y) EXPECT_NEAR(red_at(33, y), 0xc0, 24) << "added column, row " << y;
  for (int x = 2; x < 31; ++x) EXPECT_NEAR(red_at(x, 17), 0xc0, 24) << "added row, column " << x;
  EXPECT_NEAR(red_at(16, 8), 0, 24) << "the picture itself";
}

// A GIF goes through the palette chains, not the padding chain, so 33x17 stays odd.
TEST_F(ExportJobTest, GifKeepsAnOddSizeAndClearMakesTransparentPixels) {
  // The left half transparent, the right half opaque red.
  Bytes frame = testing::solid_frame(33, 17, 255, 0, 0, 255);
  for (std::uint32_t y = 0; y < 17; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) frame[(y * 33 + x) * 4 + 3] = 0;

  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear" : "opaque");
    const std::string out = dir.path(clear ? "clear.gif" : "opaque.gif");
    auto args = testing::mp4_args(out, 33, 17);
    args["kind"] = "gif";
    args["clear"] = clear;
    ASSERT_TRUE(is_null(app.start(args)));
    export_frames(frame, 12);
    ASSERT_TRUE(is_null(app.finish()));

    auto streams = testing::probe_streams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], "gif");
    EXPECT_EQ(streams[0]["width"], 33);
    EXPECT_EQ(streams[0]["height"], 17);

    Bytes picture = testing::first_frame(out, "rgba");
    ASSERT_EQ(picture.size(), 33u * 17 * 4);
    // Pixel (4, 8) lies in the transparent half and (28, 8) in the red one.
    auto alpha_at = [&](int x, int y) { return int(picture[(y * 33 + x) * 4 + 3]); };
    // Without `clear` the page draws the background under every frame, so only the clear
    // GIF is promised its transparent pixels (this ffmpeg keeps them in both).
    if (clear) {
      EXPECT_EQ(alpha_at(4, 8), 0);
    }
    EXPECT_EQ(alpha_at(28, 8), 255);
    EXPECT_GT(int(picture[(8 * 33 + 28) * 4]), 200) << "the opaque half stays red";
  }
}

// Two bodies of six frames each make twelve frames: ffmpeg cuts its input by the -s size, not by
// the call.
TEST_F(ExportJobTest, FrameBodiesAreCutIntoFramesByFfmpegWhateverTheirSize) {
  const std::string out = dir.path("chunks.mp4");
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 32, 18))));
  Bytes six_frames;
  for (int i = 0; i < 6; ++i) {
    Bytes one = testing::solid_frame(32, 18, 10 * i, 0, 0, 255);
    six_frames.insert(six_frames.end(), one.begin(), one.end());
  }
  export_frames(six_frames, 2);
  ASSERT_TRUE(is_null(app.finish()));
  auto streams = testing::probe_streams(out);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["nb_read_frames"], "12");
}

TEST_F(ExportJobTest, CancelAndReplaceDeleteTheOutputsAndTheSoundtrack) {
  const std::string wav = nlohmann::json::parse(app.audio(testing::tone_wav(48000, 1, 0.2)).text);
  const std::string first = dir.path("first.mp4");
  auto args = testing::mp4_args(first, 32, 18);
  args["audio"] = wav;
  ASSERT_TRUE(is_null(app.start(args)));
  ASSERT_TRUE(is_null(app.frame(testing::solid_frame(32, 18, 1, 2, 3, 255))));
  // The first output must exist before it is replaced, or its deletion would show nothing.
  ASSERT_TRUE(testing::appears(first));

  // A new export ends the running one: its ffmpeg is killed, its files deleted.
  const std::string second = dir.path("second.gif");
  auto gif = testing::mp4_args(second, 32, 18);
  gif["kind"] = "gif";
  // spawn_ffmpeg kills the stored job first: kill_export deletes first.mp4, and releasing that job
  // deletes the WAV it claimed.
  ASSERT_TRUE(is_null(app.start(gif)));
  EXPECT_FALSE(testing::exists(first));
  EXPECT_FALSE(testing::exists(wav));

  ASSERT_TRUE(is_null(app.frame(testing::solid_frame(32, 18, 1, 2, 3, 255))));
  ASSERT_TRUE(testing::appears(second));
  EXPECT_TRUE(is_null(app.cancel()));
  EXPECT_FALSE(testing::exists(second));

  // cancel_job does nothing without a job and still answers null, while finish_job throws.
  EXPECT_TRUE(is_null(app.cancel())) << "cancel without an export";
  EXPECT_EQ(error_of(app.finish()), "no export is running");
}

TEST_F(ExportJobTest, ArgumentErrorsAndJsonFramesLeaveTheRunningExportAlone) {
  const std::string out = dir.path("kept.mp4");
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 32, 18))));
  auto broken = testing::mp4_args(dir.path("other.mp4"), 32, 18);
  // With a required key missing, read_export_start throws before spawn_ffmpeg takes the lock, so
  // the export at kept.mp4 keeps running.
  broken.erase("width");
  EXPECT_EQ(error_of(app.start(broken)),
            "invalid args `width` for command `start_export`: command start_export missing required key width");
  // A JSON body for export_frame is refused before anything reaches write_frame.
  EXPECT_EQ(error_of(app.frame_json({{"frame", 1}})), "export_frame expects raw bytes");

  export_frames(testing::solid_frame(32, 18, 9, 9, 9, 255), 3);
  ASSERT_TRUE(is_null(app.finish()));
  EXPECT_TRUE(testing::exists(out));
  EXPECT_EQ(error_of(app.finish()), "no export is running");
}

TEST_F(ExportJobTest, WithoutAnExportFramesAndFinishAreRefused) {
  EXPECT_EQ(error_of(app.frame(Bytes(16, 0))), "no export is running");
  EXPECT_EQ(error_of(app.finish()), "no export is running");
  EXPECT_TRUE(is_null(app.cancel()));
}

TEST_F(ExportJobTest, ARefusedSizeIsReportedByTheNextFrameInFfmpegsWords) {
  const std::string out = dir.path("refused.mp4");
  { std::ofstream(out) << "an older file at the path"; }
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 0, 18))));
  // A zero width makes ffmpeg reject the -s value and exit. A body larger than the input's buffers
  // cannot be written in full, so the write fails and the frame answers fail_export's message.
  std::string error = error_of(app.frame(Bytes(kMoreThanAPipe, 7)));
  EXPECT_NE(error.find("Unable to parse option value \"0x18\" as image size"), std::string::npos) << error;
  // The first space or newline must be a space, so no newline comes before the message's first
  // word; the next check covers the end.
  EXPECT_EQ(error.find_first_of(" \n"), error.find(' ')) << "trimmed: " << error;
  EXPECT_NE(error.back(), '\n');
  EXPECT_FALSE(testing::exists(out));
  EXPECT_EQ(error_of(app.finish()), "no export is running");
}

TEST_F(ExportJobTest, AFailedFinishAnswersFfmpegsMessage) {
  // No frame is sent, so the failure shows only when finish_job waits and finds that ffmpeg did
  // not succeed.
  const std::string out = dir.path("no-such-folder/anim.mp4");
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 32, 18))));
  std::string error = error_of(app.finish());
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_EQ(error_of(app.finish()), "no export is running");
}

// A shell script that stands in for ffmpeg, with the reply each command must then give.
struct StandIn {
  const char* what;
  const char* script;
  bool reads_input;     // true: it fails only at the end of its input (finish_export)
  std::string message;  // the answer
};

TEST_F(ExportJobTest, FfmpegsErrorOutputBecomesTheMessage) {
  // Scripts that exit at once fail the first frame's write; scripts that read with cat accept the
  // frame and fail at finish. Output that is empty, only white space or not UTF-8 gives the
  // fallback message, and an exit by signal counts as a failure.
  const StandIn stand_ins[] = {
      {"silent", "exit 1\n", false, "ffmpeg stopped without saying why"},
      {"only white space", "printf ' \\n\\t \\r\\n' >&2\nexit 1\n", false, "ffmpeg stopped without saying why"},
      {"not UTF-8", "printf 'bad \\377\\376 bytes' >&2\nexit 1\n", false, "ffmpeg stopped without saying why"},
      {"padded words", "printf '  pipe:0: Invalid data\\n\\n' >&2\nexit 3\n", false, "pipe:0: Invalid data"},
      {"silent at the end", "cat >/dev/null\nexit 1\n", true, "ffmpeg stopped without saying why"},
      {"words at the end", "cat >/dev/null\necho 'Conversion failed!' >&2\nexit 1\n", true, "Conversion failed!"},
      {"killed by a signal", "cat >/dev/null\nkill -9 $$\n", true, "ffmpeg stopped without saying why"},
  };
  for (const auto& stand_in : stand_ins) {
    SCOPED_TRACE(stand_in.what);
    use_ffmpeg_at(testing::write_script(dir.path("stand-in"), stand_in.script));
    const std::string out = dir.path("out.mp4");
    { std::ofstream(out) << "x"; }
    ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 32, 18))));
    if (stand_in.reads_input) {
      // cat takes the whole body, so the write succeeds and the failure waits for finish.
      ASSERT_TRUE(is_null(app.frame(Bytes(kMoreThanAPipe, 1))));
      EXPECT_EQ(error_of(app.finish()), stand_in.message);
    } else {
      // The script has already exited, so writing more than the buffers hold fails and the frame
      // itself reports the message.
      EXPECT_EQ(error_of(app.frame(Bytes(kMoreThanAPipe, 1))), stand_in.message);
      EXPECT_EQ(error_of(app.finish()), "no export is running");
    }
    EXPECT_FALSE(testing::exists(out));
  }
}

TEST_F(ExportJobTest, TheStandInGetsTheArgumentListAsSeparateEntries) {
  const std::string seen = dir.path("argv.txt");
  // The program prints each argv entry on a line of its own, then drains its input, so that finish
  // sees it succeed.
  use_ffmpeg_at(testing::write_script(dir.path("stand-in"),
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen +
                                          "'\ncat >/dev/null\n"));
  // A name that starts with '-' and holds a space must arrive as one entry behind "./"; the GIF
  // kind keeps -vf and any soundtrack out of the list.
  auto args = testing::mp4_args("-relative name.gif", 32, 18, "#010203");
  args["kind"] = "gif";
  ASSERT_TRUE(is_null(app.start(args)));
  ASSERT_TRUE(is_null(app.finish()));
  std::ifstream in(seen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The count is 14 entries for the raw input, then -filter_complex with its chain, -loop 0, -f
  // gif and the file.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[9], "32x18");
  EXPECT_EQ(lines[11], "24/1");
  EXPECT_EQ(lines[18], "-f");
  EXPECT_EQ(lines[19], "gif");
  EXPECT_EQ(lines[20], "./-relative name.gif");
}

// The buffers a page holds, as our extension holds them: a body goes into one lent to it (or
// one newly lent), and a buffer the host lets go of comes back to it.
class PageBuffers {
 public:
  // Each mapping is removed with its full capacity, the length it was mapped with.
  ~PageBuffers() {
    for (auto& b : held_) munmap(b.map, b.capacity);
  }
  // The frame copied into a buffer and handed over as a call's body.
  platform::CommandBody send(const Bytes& frame) {
    // Reuses the first buffer the page holds that is large enough; a buffer still held by a body
    // has lent false and is skipped.
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& b) { return b.lent && b.capacity >= frame.size(); });
    if (it == held_.end()) {
      // Otherwise a new buffer is lent for this size and mapped shared, so the bytes the test
      // writes are the bytes the host reads.
      auto grant = buffers_.lend_for_body(kPage, frame.size());
      if (!grant) throw std::runtime_error("no buffer");
      void* map = mmap(nullptr, grant->capacity, PROT_READ | PROT_WRITE, MAP_SHARED, grant->fd.get(), 0);
      if (map == MAP_FAILED) throw std::runtime_error("no mapping");
      it = held_.insert(held_.end(), {grant->buffer, grant->lease, static_cast<std::uint8_t*>(map), grant->capacity});
    }
    std::memcpy(it->map, frame.data(), frame.size());
    // take_body hands the first frame.size() bytes over as the call's body, under the buffer's
    // current lease.
    auto claim = buffers_.take_body(kPage, {it->buffer, it->lease, frame.size()});
    if (!claim.ok) throw std::runtime_error(claim.refusal);
    // Until the host lets go of it, the page may not write into this buffer.
    it->lent = false;
    return {true, nullptr, std::move(claim.bytes)};
  }
  // Takes back what the host let go of; then scribbles over every buffer the page holds, as a
  // page may as soon as it has its answer.
  void after_answer() {
    // A buffer the host has released is lent again with a new lease, which the next take_body must
    // use.
    for (auto& b : held_)
      if (auto again = b.lent ? std::nullopt : buffers_.lend_again(kPage, b.buffer)) {
        b.lease = again->lease;
        b.lent = true;
      }
    // Filling with 0xee, as a page may once it has its answer, spoils any frame still unread in a
    // buffer that came back too early.
    for (auto& b : held_)
      if (b.lent) std::memset(b.map, 0xee, b.capacity);
  }
  std::size_t count() const { return held_.size(); }

 private:
  // The peer number that names the page in every SharedBuffers call.
  static constexpr platform::SharedBuffers::Peer kPage = 1;
  struct Held {
    std::uint64_t buffer, lease;
    std::uint8_t* map;
    std::uint64_t capacity;
    // True while the page holds the buffer, false while a body owns it.
    bool lent = true;
  };
  platform::SharedBuffers buffers_;
  std::vector<Held> held_;
};

// ffmpeg's input refers to the frame's pages rather than copies of them: a frame's buffer must
// not be the page's again until ffmpeg has read it. A reader that starts late and reads slowly
// still gets every frame as it was sent, through buffers and from bodies of the call's own.
TEST_F(ExportJobTest, EachFrameReachesFfmpegAsSentThoughThePageRewritesItsBuffersAtOnce) {
  const std::string received = dir.path("received.raw");
  // The program sleeps before it reads, so early frames wait behind full buffers; then dd copies
  // its input byte for byte into received.raw.
  use_ffmpeg_at(testing::write_script(dir.path("stand-in"),
                                      "sleep 0.3\nexec dd bs=4096 status=none of='" + received + "'\n"));
  // Smaller than a socket's buffer, about its size, past it, and a last one of odd length.
  const std::size_t sizes[] = {64u << 10, (4u << 20) + 4096, 9u << 20, 100'003};
  PageBuffers page;
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(dir.path("unused.mp4"), 32, 18))));
  Bytes expected;
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      Bytes frame(sizes[i]);
      // Bytes vary with the 4096-byte block, the frame and the round, so a block that is misplaced
      // or rewritten shows at its offset.
      for (std::size_t at = 0; at < frame.size(); ++at) frame[at] = std::uint8_t(at / 4096 + 31 * i + 7 * round);
      expected.insert(expected.end(), frame.begin(), frame.end());
      // Round 1 sends bodies of the call's own; rounds 0 and 2 go through PageBuffers.
      if (round == 1) {
        ASSERT_TRUE(is_null(app.frame(std::move(frame)))) << "plain frame " << i;
        continue;
      }
      // answer_directly runs export_frame on this body as the host would, and after_answer then
      // scribbles over every buffer that came back to the page.
      ASSERT_TRUE(is_null(answer_directly(export_frame, &app.app, "export_frame", page.send(frame)))) << "frame " << i;
      page.after_answer();
    }
  // A steady run of frames takes turns in two buffers: each comes back once ffmpeg has read it.
  const std::size_t buffers = page.count();
  for (int i = 0; i < 6; ++i) {
    Bytes frame(sizes[1], std::uint8_t(200 + i));
    expected.insert(expected.end(), frame.begin(), frame.end());
    ASSERT_TRUE(is_null(answer_directly(export_frame, &app.app, "export_frame", page.send(frame)))) << "steady " << i;
    page.after_answer();
  }
  // No buffer was lent during the steady run, so each one came back in time to be used again.
  EXPECT_EQ(page.count(), buffers);
  ASSERT_TRUE(is_null(app.finish()));

  std::ifstream in(received, std::ios::binary);
  Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every byte arriving in order and unchanged shows that no buffer was rewritten before ffmpeg
  // read it.
  ASSERT_EQ(got.size(), expected.size());
  auto first_wrong = std::mismatch(got.begin(), got.end(), expected.begin()).first;
  EXPECT_TRUE(first_wrong == got.end()) << "first wrong byte at " << (first_wrong - got.begin());
}

TEST_F(ExportJobTest, FfmpegMissingOrNotStartable) {
  const std::string missing = dir.path("ffmpeg");
  use_ffmpeg_at(missing);
  EXPECT_EQ(error_of(app.start(testing::mp4_args(dir.path("a.mp4"), 32, 18))),
            "ffmpeg was not found next to Kivo (" + missing + ")");

  // A folder at the path also fails the regular-file check.
  std::filesystem::create_directory(missing);
  EXPECT_EQ(error_of(app.start(testing::mp4_args(dir.path("a.mp4"), 32, 18))),
            "ffmpeg was not found next to Kivo (" + missing + ")")
      << "a folder is not a program";

  const std::string dangling = dir.path("dangling");
  // is_regular_file follows the dangling link and fails, so the link counts as not found.
  std::filesystem::create_symlink(dir.path("nowhere"), dangling);
  use_ffmpeg_at(dangling);
  EXPECT_EQ(error_of(app.start(testing::mp4_args(dir.path("a.mp4"), 32, 18))),
            "ffmpeg was not found next to Kivo (" + dangling + ")");

  const std::string not_executable = dir.path("plain");
  { std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n"; }
  use_ffmpeg_at(not_executable);
  EXPECT_EQ(error_of(app.start(testing::mp4_args(dir.path("a.mp4"), 32, 18))),
            "could not start ffmpeg: Permission denied (os error 13)");
  // A failed start stores no job.
  EXPECT_EQ(error_of(app.finish()), "no export is running");

  // The way the build installs it: a link beside the executable.
  const std::string link = dir.path("linked-ffmpeg");
  // A link to the real program is accepted, because is_regular_file follows links.
  std::filesystem::create_symlink(KIVO_FFMPEG, link);
  use_ffmpeg_at(link);
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(dir.path("a.mp4"), 32, 18))));
  export_frames(testing::solid_frame(32, 18, 0, 0, 0, 255), 2);
  EXPECT_TRUE(is_null(app.finish()));
}

TEST_F(ExportJobTest, AFailedStartEndsThePreviousExportFirst) {
  const std::string out = dir.path("first.mp4");
  ASSERT_TRUE(is_null(app.start(testing::mp4_args(out, 32, 18))));
  ASSERT_TRUE(is_null(app.frame(testing::solid_frame(32, 18, 1, 2, 3, 255))));
  ASSERT_TRUE(testing::appears(out));
  use_ffmpeg_at(dir.path("missing"));
  // spawn_ffmpeg kills the old job before it looks for ffmpeg, so first.mp4 is deleted even though
  // the start fails.
  EXPECT_EQ(error_of(app.start(testing::mp4_args(dir.path("second.mp4"), 32, 18))),
            "ffmpeg was not found next to Kivo (" + dir.path("missing") + ")");
  EXPECT_FALSE(testing::exists(out));
  EXPECT_EQ(error_of(app.finish()), "no export is running");
}

TEST_F(ExportJobTest, ReplacingAStaleExportKeepsTheNewSoundtrack) {
  const std::string stale_wav = nlohmann::json::parse(app.audio(testing::tone_wav(48000, 1, 0.5)).text);
  auto stale = testing::mp4_args(dir.path("stale.mp4"), 32, 18);
  stale["audio"] = stale_wav;
  ASSERT_TRUE(is_null(app.start(stale)));
  ASSERT_TRUE(is_null(app.frame(testing::solid_frame(32, 18, 1, 2, 3, 255))));

  // The page writes the next soundtrack before it starts the job that replaces the stale one.
  const std::string wav = nlohmann::json::parse(app.audio(testing::tone_wav(48000, 1, 0.5)).text);
  const std::string out = dir.path("fresh.mp4");
  auto fresh = testing::mp4_args(out, 32, 18);
  fresh["audio"] = wav;
  // Killing the stale job deletes only the WAV it claimed; the fresh one, written earlier under
  // another name, is then claimed by the new job.
  ASSERT_TRUE(is_null(app.start(fresh)));
  EXPECT_FALSE(testing::exists(stale_wav));
  EXPECT_TRUE(testing::exists(wav));
  export_frames(testing::solid_frame(32, 18, 200, 40, 40, 255), 12);
  ASSERT_TRUE(is_null(app.finish()));
  auto streams = testing::probe_streams(out);
  EXPECT_TRUE(stream_of(streams, "video") && stream_of(streams, "audio"));
  EXPECT_FALSE(testing::exists(wav));
}

TEST_F(ExportJobTest, TheKindChoosesTheFormatWhateverTheFileIsCalled) {
  // The file's own first bytes say what it is: ffprobe too would go by a name like "%d.png".
  struct Case {
    const char* name;
    const char* kind;
    std::size_t at;
    const char* magic;
  };
  // The output name, the kind, and where in the file's first 16 bytes its signature must lie: ftyp
  // at offset 4 for an MP4, GIF89a at 0 for a GIF; any kind but "gif" gives an MP4.
  const Case cases[] = {
      {"anim", "video", 4, "ftyp"},
      {"anim.png", "video", 4, "ftyp"},
      {"frame%d.png", "video", 4, "ftyp"},
      {"anim.mp4", "gif", 0, "GIF89a"},
      {"loop", "gif", 0, "GIF89a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" as ") + c.kind);
    const std::string out = dir.path(c.name);
    auto args = testing::mp4_args(out, 32, 18);
    args["kind"] = c.kind;
    ASSERT_TRUE(is_null(app.start(args)));
    export_frames(testing::solid_frame(32, 18, 9, 9, 9, 255), 3);
    ASSERT_TRUE(is_null(app.finish()));
    std::ifstream in(out, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), head.size());
    EXPECT_EQ(head.substr(c.at, std::string_view(c.magic).size()), c.magic);
    std::filesystem::remove(out);
    // The folder must be empty once the output is removed: a %d name made no numbered files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), {}), 0) << "one file, at the name";
  }
}

TEST_F(ExportJobTest, OnlyASoundtrackThatExportAudioWroteIsDeleted) {
  // Any other file the page names is read as the soundtrack and left where it is.
  const std::string own = dir.path("own.wav");
  {
    Bytes wav = testing::tone_wav(48000, 1, 0.5);
    std::ofstream(own, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  }
  auto args = testing::mp4_args(dir.path("a.mp4"), 32, 18);
  args["audio"] = own;
  // own.wav was never written by export_audio, so it is not claimed, and releasing the cancelled
  // job leaves it.
  ASSERT_TRUE(is_null(app.start(args)));
  EXPECT_TRUE(is_null(app.cancel()));
  EXPECT_TRUE(testing::exists(own));

  // A soundtrack whose job never starts is deleted: nothing else ever would.
  const std::string wav = nlohmann::json::parse(app.audio(testing::tone_wav(48000, 1, 0.2)).text);
  use_ffmpeg_at(dir.path("missing"));
  args["audio"] = wav;
  // The soundtrack is claimed before ffmpeg is looked for, so the catch in spawn_ffmpeg deletes
  // it.
  EXPECT_EQ(error_of(app.start(args)), "ffmpeg was not found next to Kivo (" + dir.path("missing") + ")");
  EXPECT_FALSE(testing::exists(wav));
}

TEST(FfmpegLocation, IsBesideTheRunningExecutable) {
  // Clears any override, so ffmpeg_candidate falls back to the executable's folder.
  use_ffmpeg_at(std::nullopt);
  std::error_code error;
  EXPECT_EQ(ffmpeg_candidate(), platform::executable_dir(error) + "/ffmpeg");
  EXPECT_FALSE(error);
}

TEST(ExportAudio, WritesANewTemporaryWavForEachCall) {
  ExportApp app;
  // Each path must start with the temporary folder, then a fixed prefix and this process's id.
  const std::string prefix = std::string(g_get_tmp_dir()) + "/kivo-export-" + std::to_string(::getpid()) + "-";
  std::vector<std::string> paths;
  // Any bytes are stored as given, even three that are no WAV at all.
  for (Bytes wav : {testing::tone_wav(8000, 1, 0.1), Bytes{1, 2, 3}}) {
    InvokeReply reply = app.audio(wav);
    ASSERT_EQ(reply.kind, InvokeReply::Kind::json) << reply.text;
    const std::string path = nlohmann::json::parse(reply.text).get<std::string>();
    EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".wav");
    std::ifstream in(path, std::ios::binary);
    Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, wav);
    paths.push_back(path);
  }
  EXPECT_NE(paths[0], paths[1]) << "one name per export";
  EXPECT_TRUE(testing::exists(paths[0])) << "the second call leaves the first file alone";
  EXPECT_EQ(error_of(app.audio_json()), "export_audio expects raw bytes");
  for (const auto& p : paths) std::filesystem::remove(p);
}

TEST(ExportAudio, ReplacesALinkAtTheNameInsteadOfWritingThroughIt) {
  ScratchDir dir;
  const std::string victim = dir.path("victim.txt");
  { std::ofstream(victim) << "keep me"; }
  const std::string link = dir.path("kivo-export-link.wav");
  std::filesystem::create_symlink(victim, link);

  // replace_file must put a new file at the name instead of writing through the link into
  // victim.txt.
  ASSERT_TRUE(std::holds_alternative<std::string>(replace_file(link, Bytes{'R', 'I', 'F', 'F'})));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  std::ifstream in(victim);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep me");
}

TEST(ExportAudio, AFolderThatCannotBeWrittenAnswersTheSystemError) {
  ScratchDir dir;
  // The missing folder's ENOENT comes back as a Failure holding the system text.
  auto missing = replace_file(dir.path("gone/kivo-export-1.wav"), Bytes{1});
  ASSERT_TRUE(std::holds_alternative<Failure>(missing));
  EXPECT_EQ(std::get<Failure>(missing).text, "No such file or directory (os error 2)");

  // A folder at the name is not replaced.
  std::filesystem::create_directory(dir.path("taken"));
  std::filesystem::create_directory(dir.path("taken/inside"));
  // A folder at the name gives EISDIR and keeps its contents.
  auto taken = replace_file(dir.path("taken"), Bytes{1});
  ASSERT_TRUE(std::holds_alternative<Failure>(taken));
  EXPECT_EQ(std::get<Failure>(taken).text, "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("taken/inside")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), {}), 1) << "no scratch file left";
}

}  // namespace
}  // namespace kivo
