/*
 * Builds ffmpeg's argument list for an export: raw RGBA frames from standard input, then either a
 * palette-filtered looping GIF or an H.264 MP4, with AAC when there is a soundtrack. The MP4's
 * video chain flips each frame, pads it to an even size in the background colour and tags it
 * BT.709.
 */
#include "video/ffmpeg_arguments.h"

#include <algorithm>

namespace kivo {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string background_digits(std::string_view background) {
  // Strips every leading '#'. For text that is empty or all '#', find_first_not_of gives npos and
  // min clamps it to the size, so the view becomes empty and falls back to white.
  background.remove_prefix(std::min(background.find_first_not_of('#'), background.size()));
  std::string_view digits = background.substr(0, 6);
  // Non-ASCII bytes are never digits, so a character cut at the sixth byte falls back too.
  if (digits.size() < 6 || !std::all_of(digits.begin(), digits.end(), is_hex_digit)) return "ffffff";
  return std::string(digits);
}

std::string video_chain(std::string_view digits) {
  std::string chain = "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2:color=0x";
  chain += digits;
  chain +=
      ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,setparams=color_primaries=bt709:"
      "color_trc=bt709:colorspace=bt709:range=tv";
  return chain;
}

std::string file_argument(const std::string& path) {
  // An empty path is passed unchanged; "-a.mp4" becomes "./-a.mp4".
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

std::vector<std::string> ffmpeg_arguments(const ExportStart& start) {
  std::vector<std::string> args{
      "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
      "-s", std::to_string(start.width) + "x" + std::to_string(start.height),
      "-framerate", std::to_string(start.fps_num) + "/" + std::to_string(start.fps_den),
      "-i", "pipe:0"};

  // An empty optional compared with "gif" is false, so a missing kind gives an MP4.
  if (start.kind == "gif") {
    // A GIF has no sound: the soundtrack is not passed on.
    args.insert(args.end(), {"-filter_complex",
                             std::string(start.clear ? kGifClearPaletteChain : kGifPaletteChain), "-loop",
                             "0", "-f", "gif", file_argument(start.path)});
    return args;
  }

  if (start.audio) {
    // The WAV becomes input 1; the two maps take video from the pipe and audio from that file.
    args.insert(args.end(), {"-i", file_argument(*start.audio), "-map", "0:v", "-map", "1:a", "-c:a", "aac",
                             "-b:a", "320k", "-ar", "48000"});
  }
  args.insert(args.end(), {"-vf", video_chain(background_digits(start.background)), "-c:v", "libx264",
                           "-preset", "slow", "-crf", "12", "-tune", "animation", "-movflags", "+faststart",
                           "-f", "mp4", file_argument(start.path)});
  return args;
}

}  // namespace kivo
