// The export job around ffmpeg.
#pragma once

#include "platform/bridge.h"

namespace kivo {

// Reads the arguments before taking the lock, then replaces any running export with a new ffmpeg.
platform::InvokeReply start_export(platform::CommandCall& call);
// Passes the raw body to ffmpeg's input; a JSON body is refused.
platform::InvokeReply export_frame(platform::CommandCall& call);
platform::InvokeReply finish_export(platform::CommandCall& call);
platform::InvokeReply cancel_export(platform::CommandCall& call);
platform::InvokeReply export_audio(platform::CommandCall& call);

}  // namespace kivo
