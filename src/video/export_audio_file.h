// The soundtrack of a video export, written where ffmpeg can read it.
#pragma once

#include <string>

#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo {

// "<temporary folder>/kivo-export-<process id>.wav": one name for the whole process.
std::string export_audio_path();

// Writes `bytes` at `path` through a scratch file beside it that is renamed over the path, so
// whatever was at the path (a file, a link) is replaced and never written through. Answers the
// path, or the system error's text.
Result<std::string> replace_file(const std::string& path, const platform::Bytes& bytes);

// Writes `wav` at export_audio_path(), creating or replacing the file, and answers the path;
// a failure answers the system error's text.
Result<std::string> write_export_audio(const platform::Bytes& wav);

}  // namespace kivo
