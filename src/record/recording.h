// Starting and stopping the one take of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/command_error.h"
#include "platform/audio_input.h"
#include "record/recorder.h"
#include "record/sample_buffer.h"
#include "record/take_file.h"

namespace kivo {

struct Recording {
  // Members go in reverse order: the stream (joining the capture thread) before this share
  // of the samples.
  std::shared_ptr<SampleBuffer> samples;
  std::unique_ptr<platform::InputStream> stream;
  std::uint32_t sample_rate = 0;
};

using FindInputDevice = std::function<std::unique_ptr<platform::InputDevice>()>;

// Opens and starts the default microphone and keeps the take in the recorder; answers the
// sample rate. `limit` caps the take's length in samples.
Result<std::uint32_t> start_recording(Recorder& recorder, const FindInputDevice& find = platform::default_input_device,
                                      std::size_t limit = kMaxTakeSamples);

// Said after the system error when a take's file could not be written.
inline constexpr const char* kTakeKept = "The take is kept: stop the recording again to save it.";

// Ends the running take, or else takes the oldest unsaved one, and writes it into `folder`;
// answers the file's path, or nothing when no sample arrived. A take whose file cannot be
// written goes back to the recorder's unsaved takes, and the error ends with kTakeKept.
Result<std::optional<std::string>> stop_recording(Recorder& recorder, const std::string& folder = take_folder());

}  // namespace kivo
