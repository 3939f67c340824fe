// The command line that turns the page's raw frames into an MP4 or a GIF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "video/export_start.h"

namespace kivo {

// Frames arrive bottom row first, so every chain begins by flipping them.
inline constexpr std::string_view kGifPaletteChain =
    "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=3:"
    "diff_mode=rectangle";
inline constexpr std::string_view kGifClearPaletteChain =
    "vflip,split[a][b];[a]palettegen=stats_mode=diff:reserve_transparent=1[p];[b][p]paletteuse="
    "dither=bayer:bayer_scale=3:diff_mode=rectangle:alpha_threshold=128";

// The six colour digits of the padding: `background` without its leading "#"s and its alpha.
// Anything that is not six hexadecimal digits gives white, so the text can never add filter
// syntax of its own to the video chain.
std::string background_digits(std::string_view background);

// Pads an odd size to even (H.264 in yuv420p needs it) and tags the colours as BT.709, TV range.
std::string video_chain(std::string_view digits);

// A path as ffmpeg must get it to read it as a file: absolute paths as they are; a relative
// one behind "./", so that "-name" is not taken for an option nor "name:x" for a protocol.
std::string file_argument(const std::string& path);

// Everything after the program's name; the input is ffmpeg's standard input ("pipe:0"). The
// output's format comes from the kind, never from the file's name: a name without an extension,
// or one of a picture format ("%d" patterns and all), still gets an MP4 or a GIF.
std::vector<std::string> ffmpeg_arguments(const ExportStart& start);

}  // namespace kivo
