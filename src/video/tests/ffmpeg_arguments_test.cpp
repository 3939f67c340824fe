/*
 * Pins the exact ffmpeg command line built from an ExportStart, and the parsing that produces one.
 * kCommon is the raw RGBA input prefix shared by every command, and joined builds the expected
 * lists from it plus a tail for each kind, so each test compares the whole vector rather than
 * single flags. Further tests cover the pieces used to build it: file_argument, background_digits
 * and video_chain. read_export_start is checked through a CallRecorder call, for its key-naming
 * error texts and its defaults.
 */
#include <gtest/gtest.h>

#include "platform/base/command_error.h"
#include "platform/tests/fake_app.h"
#include "video/export_start.h"
#include "video/ffmpeg_arguments.h"

namespace kivo {
namespace {

using Args = std::vector<std::string>;

// 14 arguments: raw RGBA frames at base_start's 32x18 and 24000/1001, read from standard input;
// the size sits at index 9 and the rate at index 11.
const Args kCommon{"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                   "-s", "32x18", "-framerate", "24000/1001", "-i", "pipe:0"};

// The MP4 chain for background #336699ff: flip, pad odd sizes up to even in that colour, then
// convert to limited-range BT.709 yuv420p and tag the stream with those colour values; the alpha
// byte ff does not appear.
const std::string kChain336699 =
    "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2:color=0x336699,scale=out_color_matrix=bt709:out_range=tv,"
    "format=yuv420p,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv";

ExportStart base_start() {
  ExportStart start;
  start.path = "/out/anim.mp4";
  start.width = 32;
  start.height = 18;
  start.fps_num = 24000;
  start.fps_den = 1001;
  start.background = "#336699ff";
  return start;
}

Args joined(const Args& head, const Args& tail) {
  Args all = head;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// 15 arguments, so a silent MP4 is 14 + 15 = 29.
Args mp4_tail(const std::string& path) {
  return {"-vf", kChain336699, "-c:v", "libx264", "-preset", "slow", "-crf", "12", "-tune", "animation",
          "-movflags", "+faststart", "-f", "mp4", path};
}

TEST(PaletteChains, HaveTheirExactLengths) {
  EXPECT_EQ(kGifPaletteChain.size(), 114u);
  EXPECT_EQ(kGifClearPaletteChain.size(), 156u);
}

TEST(FfmpegArguments, Mp4WithoutSoundIs29Arguments) {
  Args args = ffmpeg_arguments(base_start());
  EXPECT_EQ(args, joined(kCommon, mp4_tail("/out/anim.mp4")));
  EXPECT_EQ(args.size(), 29u);
}

// Sound adds 12 arguments between the input and the tail, 14 + 12 + 15 = 41; the WAV becomes input
// 1 while video still maps from the raw frames on input 0.
TEST(FfmpegArguments, Mp4WithSoundIs41Arguments) {
  ExportStart start = base_start();
  start.audio = "/tmp/kivo-export-77.wav";
  Args args = ffmpeg_arguments(start);
  Args sound{"-i", "/tmp/kivo-export-77.wav", "-map", "0:v", "-map", "1:a", "-c:a", "aac",
             "-b:a", "320k", "-ar", "48000"};
  EXPECT_EQ(args, joined(joined(kCommon, sound), mp4_tail("/out/anim.mp4")));
  EXPECT_EQ(args.size(), 41u);
}

TEST(FfmpegArguments, GifIs21ArgumentsAndNeverTakesTheSoundtrack) {
  // Runs with and without audio and expects the same list, so a GIF ignores start.audio: 14 + 7 =
  // 21.
  for (bool with_audio : {false, true}) {
    ExportStart start = base_start();
    start.kind = "gif";
    start.path = "/out/anim.gif";
    if (with_audio) start.audio = "/tmp/kivo-export-77.wav";
    Args args = ffmpeg_arguments(start);
    EXPECT_EQ(args, joined(kCommon, {"-filter_complex", std::string(kGifPaletteChain), "-loop", "0",
                                     "-f", "gif", "/out/anim.gif"}));
    EXPECT_EQ(args.size(), 21u);
  }
}

TEST(FfmpegArguments, ClearSelectsTheTransparentPaletteOnlyForGif) {
  ExportStart gif = base_start();
  gif.kind = "gif";
  gif.clear = true;
  // The transparent chain reserves a palette slot for transparency and sets alpha_threshold=128;
  // the output keeps the base .mp4 path, because only kind chooses the format.
  EXPECT_EQ(ffmpeg_arguments(gif),
            joined(kCommon, {"-filter_complex",
                             "vflip,split[a][b];[a]palettegen=stats_mode=diff:reserve_transparent=1[p];[b][p]"
                             "paletteuse=dither=bayer:bayer_scale=3:diff_mode=rectangle:alpha_threshold=128",
                             "-loop", "0", "-f", "gif", "/out/anim.mp4"}));

  ExportStart mp4 = base_start();
  mp4.clear = true;
  // clear on an MP4 leaves the arguments unchanged.
  EXPECT_EQ(ffmpeg_arguments(mp4), ffmpeg_arguments(base_start()));
}

TEST(FfmpegArguments, OnlyTheExactKindGifMakesAGif) {
  // Other case, trailing space, other names and the empty string all fall back to MP4, so kind
  // must match "gif" byte for byte.
  for (const char* kind : {"GIF", "video", "gif ", "mp4", ""}) {
    ExportStart start = base_start();
    start.kind = kind;
    EXPECT_EQ(ffmpeg_arguments(start), ffmpeg_arguments(base_start())) << kind;
  }
}

TEST(FfmpegArguments, SizeAndRateAreDecimal) {
  ExportStart start = base_start();
  // Extreme values are printed as they are: the largest u32 width and a zero numerator pass
  // through with no check at this stage.
  start.width = 4294967295u;
  start.height = 7;
  start.fps_num = 0;
  start.fps_den = 30;
  Args args = ffmpeg_arguments(start);
  EXPECT_EQ(args[9], "4294967295x7");
  EXPECT_EQ(args[11], "0/30");
}

TEST(FfmpegArguments, PathsStayOneArgumentThatFfmpegReadsAsAFile) {
  ExportStart start = base_start();
  start.path = "-f null -";
  // An output path that looks like options and an audio path equal to -i: each stays one argument
  // and gets ./ in front; index 15 is the audio file, after kCommon's 14 arguments and -i.
  start.audio = "-i";
  Args args = ffmpeg_arguments(start);
  ASSERT_EQ(args.size(), 41u);
  EXPECT_EQ(args[15], "./-i");
  EXPECT_EQ(args.back(), "./-f null -");
}

TEST(FileArgument, AbsolutePathsStayAndRelativeOnesGoBehindDotSlash) {
  // An empty path stays empty rather than becoming ./, and pipe:1 gets ./ so it names a file
  // instead of being read as a protocol.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/a/b c.mp4", "/home/a/b c.mp4"},
      {"-y", "./-y"},
      {"pipe:1", "./pipe:1"},
      {"clip.gif", "./clip.gif"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(file_argument(path), expected) << path;
}

TEST(BackgroundDigits, FollowTheColourText) {
  // Any leading # marks are dropped and the next six hex digits are kept in their own case, with
  // anything after them ignored; shorter or non-hex text gives ffffff.
  const std::pair<std::string, std::string> cases[] = {
      {"#00000000", "000000"},
      {"##123456ff", "123456"},
      {"#AbCdEf80", "AbCdEf"},
      {"123456", "123456"},
      {"#abc", "ffffff"},
      {"", "ffffff"},
      {"#", "ffffff"},
      {"#12345", "ffffff"},
      {"#12345\xc3\xa9", "ffffff"},  // the sixth byte starts a two-byte character
      {"#1234\xc3\xa9", "ffffff"},   // the sixth byte ends inside it
      {"#12,3;5", "ffffff"},         // filter syntax never reaches the chain
      {"#zzzzzz", "ffffff"},
  };
  for (const auto& [background, expected] : cases)
    EXPECT_EQ(background_digits(background), expected) << background;
}

TEST(VideoChain, PutsTheDigitsAfterTheColourPrefix) {
  EXPECT_EQ(video_chain("336699"), kChain336699);
}

struct StartCase {
  const char* what;
  nlohmann::json args;
  std::string error;  // empty: accepted
};

TEST(ReadExportStart, ArgumentErrorsNameTheKey) {
  const nlohmann::json full{{"path", "/o.mp4"}, {"width", 32},  {"height", 18},
                            {"fpsNum", 24},     {"fpsDen", 1},  {"background", "#fff"}};
  auto without = [&](const char* key) {
    auto copy = full;
    copy.erase(key);
    return copy;
  };
  auto with = [&](const char* key, nlohmann::json value) {
    auto copy = full;
    copy[key] = std::move(value);
    return copy;
  };
  const std::string prefix = "invalid args `";
  // Each error names the key in backticks and the command, then the reason: missing key, value out
  // of range or wrong type; a null optional key is accepted.
  const StartCase cases[] = {
      {"complete", full, ""},
      {"no width", without("width"),
       "invalid args `width` for command `start_export`: command start_export missing required key width"},
      {"no path", without("path"),
       "invalid args `path` for command `start_export`: command start_export missing required key path"},
      {"negative height", with("height", -1), prefix + "height` for command `start_export`: invalid value: integer `-1`, expected u32"},
      {"null background", with("background", nullptr), prefix + "background` for command `start_export`: invalid type: null, expected a string"},
      {"numeric kind", with("kind", 3), prefix + "kind` for command `start_export`: invalid type: integer `3`, expected a string"},
      {"text clear", with("clear", "yes"), prefix + "clear` for command `start_export`: invalid type: string \"yes\", expected a boolean"},
      {"null optionals", with("audio", nullptr), ""},
  };
  for (const auto& c : cases) {
    testing::CallRecorder recorder;
    auto call = recorder.make("start_export", testing::json_body(c.args), nullptr);
    // Stays empty when read_export_start returns, which is what the accepted cases expect.
    std::string error;
    try {
      read_export_start(call);
    } catch (const CommandError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(ReadExportStart, OptionalKeysAbsentOrNullGiveTheirDefaults) {
  testing::CallRecorder recorder;
  // Null optional keys read as empty optionals, the same as absent ones, and the reader accepts
  // "#000" and "" as background without checking the colour.
  auto call = recorder.make("start_export",
                            testing::json_body({{"path", "/o.gif"}, {"width", 33}, {"height", 17},
                                                {"fpsNum", 12}, {"fpsDen", 2}, {"background", "#000"},
                                                {"kind", nullptr}, {"clear", nullptr}}),
                            nullptr);
  ExportStart start = read_export_start(call);
  EXPECT_EQ(start.path, "/o.gif");
  EXPECT_EQ(start.width, 33u);
  EXPECT_EQ(start.height, 17u);
  EXPECT_EQ(start.fps_num, 12u);
  EXPECT_EQ(start.fps_den, 2u);
  EXPECT_FALSE(start.audio);
  EXPECT_FALSE(start.kind);
  EXPECT_FALSE(start.clear);

  // Values that are present pass through unchanged, including kind, clear and audio.
  auto gif = recorder.make("start_export",
                           testing::json_body({{"path", "/o.gif"}, {"width", 1}, {"height", 1}, {"fpsNum", 1},
                                               {"fpsDen", 1}, {"background", ""}, {"kind", "gif"},
                                               {"clear", true}, {"audio", "/t.wav"}}),
                           nullptr);
  start = read_export_start(gif);
  EXPECT_EQ(start.kind, "gif");
  EXPECT_TRUE(start.clear);
  EXPECT_EQ(start.audio, "/t.wav");
}

}  // namespace
}  // namespace kivo
