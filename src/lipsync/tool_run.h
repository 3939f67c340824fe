// One run of the lip-sync tool on a recording, in a work folder of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo {

// The work folder of run `n`: "<temp folder>/kivo-lipsync-<process id>-<n>".
std::string work_folder(const std::string& temp_folder, std::uint32_t n);

// Takes the next run number: one process-wide counter from 0, one step per run.
std::uint32_t next_run_number();

// Writes `wav` into a fresh work folder as "said.wav", runs `program` on it and answers the
// text of the "mouths.tsv" it wrote, or the error text; the work folder is gone again before
// this returns.
Result<std::string> run_tool(const std::string& program, const std::string& temp_folder, const platform::Bytes& wav);

}  // namespace kivo
