// Running the lip-sync tool on a voice.
#pragma once

#include <string>

#include "platform/base/command_error.h"
#include "lipsync/lipsync_files.h"
#include "platform/bridge.h"

namespace kivo {

// The tool's text for a recording: installs `tool` below `app_folder` (the application's
// folder in the user's data folder; empty when it is unknown) when it is not installed yet,
// and runs it in a work folder below `temp_folder`.
Result<std::string> lip_sync_voice(const platform::Bytes& wav, const std::string& app_folder,
                                   const std::string& temp_folder, const LipSyncTool& tool);

// Body: the WAV file's raw bytes. Answer: the tool's mouth cues as a JSON string.
platform::InvokeReply lip_sync(platform::CommandCall& call);

}  // namespace kivo
