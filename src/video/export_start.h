// What the page asks of an export when it starts one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bridge.h"

namespace kivo {

struct ExportStart {
  std::string path;  // the file that ffmpeg writes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps_num = 0;
  std::uint32_t fps_den = 0;
  std::string background;            // the document's colour, #rrggbbaa
  std::optional<std::string> audio;  // the soundtrack WAV that export_audio wrote
  std::optional<std::string> kind;   // "gif" for an animated GIF, anything else an MP4
  bool clear = false;                // a transparent GIF background
};

// Reads the argument object of start_export; an argument error is thrown as a CommandError.
ExportStart read_export_start(const platform::CommandCall& call);

}  // namespace kivo
