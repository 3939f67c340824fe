// Engine-neutral audio input: the system's default microphone, its default configuration and
// a capture stream that calls back on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kivo::platform {

// How the device itself is set up. `format` is the sample format's short name: "i16", "u16",
// "f32", "i24", "u8" and so on.
struct InputConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::string format;
};

// One block of interleaved samples, any length, for the stream's one sample type.
using OnInputI16 = std::function<void(std::span<const std::int16_t>)>;
using OnInputU16 = std::function<void(std::span<const std::uint16_t>)>;
using OnInputF32 = std::function<void(std::span<const float>)>;
using OnInput = std::variant<OnInputI16, OnInputU16, OnInputF32>;

// A stream error, described in words. After it no more blocks arrive.
using OnStreamError = std::function<void(const std::string& description)>;

// The kinds of error the layer describes; the rest are the system's own words.
enum class AudioFault {
  device_gone,
  stream_type_unsupported,
  config_unsupported,
  invalid_argument,
  too_many_streams,
  gone_while_starting,
  backend,
};

// The user-readable description of a fault; `system` is used only by `backend`.
std::string describe_audio_fault(AudioFault fault, std::string_view system = {});

// An open capture stream. Destroying it stops the capture and waits until the capture thread
// (which runs the callbacks) has ended.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Starts delivering blocks; false, with `error` set, when the device will not start.
  virtual bool play(std::string& error) = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // The device's own channel count, rate and format; nothing, with `error` set, on failure.
  virtual std::optional<InputConfig> default_input_config(std::string& error) = 0;
  // A stream of exactly that configuration, not yet started; null, with `error` set, on
  // failure. The variant's alternative chooses the sample type.
  virtual std::unique_ptr<InputStream> build_input_stream(const InputConfig& config, OnInput on_input,
                                                          OnStreamError on_error, std::string& error) = 0;
};

// The system's default input device; null when there is none or the system refuses to say.
std::unique_ptr<InputDevice> default_input_device();

}  // namespace kivo::platform
