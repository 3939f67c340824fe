// Where export finds ffmpeg: beside the running executable, where the build links it.
#pragma once

#include <optional>
#include <string>

namespace kivo {

// The program start_export runs: "<executable's folder>/ffmpeg", or the one chosen below. Throws
// CommandError with the system error when the executable's folder cannot be told.
std::string ffmpeg_candidate();

// Makes start_export run another program (tests use stand-ins); nothing restores the default.
void use_ffmpeg_at(std::optional<std::string> program);

// The candidate when it is a file (links followed), otherwise
// "ffmpeg was not found next to Kivo (<path>)" as a CommandError.
std::string locate_ffmpeg();

}  // namespace kivo
