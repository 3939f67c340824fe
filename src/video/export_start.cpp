/*
 * Collects the arguments of start_export into an ExportStart: path, size, frame rate and
 * background are required, audio and kind stay empty when absent, and clear defaults to false.
 */
#include "video/export_start.h"

#include "platform/args.h"

namespace kivo {

ExportStart read_export_start(const platform::CommandCall& call) {
  ExportStart start;
  start.path = required_arg<std::string>(call, "path");
  start.width = required_arg<std::uint32_t>(call, "width");
  start.height = required_arg<std::uint32_t>(call, "height");
  // fpsNum and fpsDen become ffmpeg's -framerate as a fraction, such as 24/1.
  start.fps_num = required_arg<std::uint32_t>(call, "fpsNum");
  start.fps_den = required_arg<std::uint32_t>(call, "fpsDen");
  start.background = required_arg<std::string>(call, "background");
  start.audio = optional_arg<std::string>(call, "audio");
  start.kind = optional_arg<std::string>(call, "kind");
  start.clear = optional_arg<bool>(call, "clear").value_or(false);
  return start;
}

}  // namespace kivo
