/*
 * Opens the default input device, chooses a data callback for its sample format that feeds a
 * shared SampleBuffer, and keeps the playing stream as the Recorder's one Recording. Stopping
 * takes that Recording out under the Recorder's lock, destroys its stream, and writes the buffered
 * samples as a take file outside the lock. The Recorder's mutex guards only its recording and
 * unsaved queue; the buffer has its own lock, shared with the capture callback through
 * CaptureTarget. A stop that finds no running take retries the oldest unsaved one, and a failed
 * write puts the take back at the end of that queue.
 */
#include "record/recording.h"

#include <cstdio>

#include "record/sample_convert.h"

namespace kivo {

namespace {

// Passed as the stream's error callback: it writes the whole line in one call and flushes it at
// once.
void report_stream_error(const std::string& description) {
  std::string line = "microphone: " + description + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The data callback for the device's format, or nothing when Kivo cannot read it.
std::optional<platform::OnInput> callback_for(const std::string& format, CaptureTarget target) {
  if (format == "i16") return platform::OnInputI16([target](auto block) { on_input_i16(block, target); });
  if (format == "u16") return platform::OnInputU16([target](auto block) { on_input_u16(block, target); });
  if (format == "f32") return platform::OnInputF32([target](auto block) { on_input_f32(block, target); });
  return std::nullopt;
}

}  // namespace

Result<std::uint32_t> start_recording(Recorder& recorder, const FindInputDevice& find, std::size_t limit) {
  // Held until the answer: a stop that arrives meanwhile waits for the stream to exist.
  std::lock_guard guard(recorder.lock);
  if (recorder.recording) return Failure{"already recording"};

  std::unique_ptr<platform::InputDevice> device = find();
  if (!device) return Failure{"No microphone was found."};

  std::string error;
  std::optional<platform::InputConfig> config = device->default_input_config(error);
  if (!config) return Failure{"The microphone could not be read: " + error};

  // The callback gets its own share of this buffer through CaptureTarget, and the Recording keeps
  // another.
  auto samples = std::make_shared<SampleBuffer>(limit);
  std::optional<platform::OnInput> on_input = callback_for(config->format, {samples, config->channels});
  if (!on_input) return Failure{"The microphone speaks " + config->format + ", which Kivo cannot read."};

  std::unique_ptr<platform::InputStream> stream =
      device->build_input_stream(*config, std::move(*on_input), report_stream_error, error);
  if (!stream) return Failure{"The microphone could not be opened: " + error};
  // On any failure up to here the stream and device are dropped on return and recorder.recording
  // stays empty, so a later start may try again.
  if (!stream->play(error)) return Failure{"The microphone would not start: " + error};

  recorder.recording = std::make_shared<Recording>(Recording{samples, std::move(stream), config->sample_rate});
  return config->sample_rate;
}

Result<std::optional<std::string>> stop_recording(Recorder& recorder, const std::string& folder) {
  std::shared_ptr<Recording> recording;
  {
    std::lock_guard guard(recorder.lock);
    if (recorder.recording) {
      // Moving out leaves recorder.recording null, so a new start may begin while this take is
      // written without the lock held.
      recording = std::move(recorder.recording);
    } else if (!recorder.unsaved.empty()) {
      recording = std::move(recorder.unsaved.front());
      recorder.unsaved.pop_front();
    }
  }
  if (!recording) return Failure{"nothing is recording"};

  // Joins the capture thread: every block delivered is in the buffer from here on.
  recording->stream.reset();
  std::vector<std::int16_t> samples = recording->samples->copy();
  // An empty take writes no file and is not put back among the unsaved takes.
  if (samples.empty()) return std::optional<std::string>();

  Result<std::string> written = write_take(samples, recording->sample_rate, folder);
  if (auto* failure = std::get_if<Failure>(&written)) {
    std::lock_guard guard(recorder.lock);
    // Put at the back, so the next stop that finds no running take writes older unsaved takes
    // before this one.
    recorder.unsaved.push_back(std::move(recording));
    return Failure{failure->text + "\n\n" + kTakeKept};
  }
  return std::optional<std::string>(std::get<std::string>(written));
}

}  // namespace kivo
