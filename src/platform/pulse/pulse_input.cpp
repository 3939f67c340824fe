// The audio input layer over PulseAudio: the server's default source, in the sample spec that
// the source itself runs at, read by a record stream on the connection's event thread.
#include <cstring>
#include <optional>
#include <vector>

#include "platform/audio_input.h"
#include "platform/pulse/pulse_connection.h"

namespace kivo::platform {

namespace {

using pulse::Connection;

std::string system_text(int code) { return describe_audio_fault(AudioFault::backend, pa_strerror(code)); }

bool gone(int code) {
  return code == PA_ERR_NOENTITY || code == PA_ERR_KILLED || code == PA_ERR_CONNECTIONTERMINATED;
}

// PulseAudio's formats by the layer's short names. It has no unsigned 16-bit format.
std::string short_name(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8: return "u8";
    case PA_SAMPLE_ALAW: return "alaw";
    case PA_SAMPLE_ULAW: return "ulaw";
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE: return "i16";
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: return "f32";
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE: return "i32";
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return "i24";
    default: return "unknown";
  }
}

struct ServerInfo {
  Connection* connection;
  std::optional<std::string> default_source;
};

void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  auto* out = static_cast<ServerInfo*>(data);
  if (info && info->default_source_name && *info->default_source_name)
    out->default_source = info->default_source_name;
  out->connection->signal();
}

struct SourceInfo {
  Connection* connection;
  std::optional<pa_sample_spec> spec;
  int error = 0;
};

void on_source_info(pa_context* context, const pa_source_info* info, int eol, void* data) {
  auto* out = static_cast<SourceInfo*>(data);
  if (eol < 0) out->error = pa_context_errno(context);
  if (info && !out->spec) out->spec = info->sample_spec;
  if (eol) out->connection->signal();
}

// A record stream, started corked; uncorking it starts the capture. Its connection's event
// thread is the capture thread: the read callback converts nothing, it only hands whole
// samples to the caller's callback.
class PulseStream : public InputStream {
 public:
  PulseStream(std::unique_ptr<Connection> connection, OnInput on_input, OnStreamError on_error)
      : connection_(std::move(connection)), on_input_(std::move(on_input)), on_error_(std::move(on_error)) {}

  ~PulseStream() override {
    if (stream_) {
      Connection::Lock lock(*connection_);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    // The connection goes next, which joins the event thread.
  }

  bool connect(const std::string& source, const pa_sample_spec& spec, std::string& error) {
    Connection::Lock lock(*connection_);
    stream_ = pa_stream_new(connection_->context(), "Recording", &spec, nullptr);
    if (!stream_) {
      error = stream_error(connection_->last_error());
      return false;
    }
    sample_bytes_ = pa_sample_size(&spec);
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);
    // Small fragments, so blocks arrive about every 10 ms rather than seconds apart.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
    // A stream that is not moved when its source goes away fails instead, which is the
    // stream error a take must report.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) {
      error = stream_error(connection_->last_error());
      return false;
    }
    while (true) {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) {
        error = stream_error(connection_->last_error());
        return false;
      }
      pa_threaded_mainloop_wait(connection_->loop());
    }
    ready_ = true;
    return true;
  }

  bool play(std::string& error) override {
    Connection::Lock lock(*connection_);
    corked_ = -1;
    connection_->finish(pa_stream_cork(stream_, 0, on_corked, this));
    if (corked_ == 1) return true;
    int code = connection_->last_error();
    error = gone(code) ? describe_audio_fault(AudioFault::gone_while_starting) : system_text(code);
    return false;
  }

 private:
  static std::string stream_error(int code) {
    if (code == PA_ERR_NOENTITY || code == PA_ERR_KILLED) return describe_audio_fault(AudioFault::device_gone);
    if (code == PA_ERR_NOTSUPPORTED) return describe_audio_fault(AudioFault::config_unsupported);
    if (code == PA_ERR_INVALID) return describe_audio_fault(AudioFault::invalid_argument);
    if (code == PA_ERR_TOOLARGE) return describe_audio_fault(AudioFault::too_many_streams);
    return system_text(code);
  }

  static void on_corked(pa_stream*, int success, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    s->corked_ = success ? 1 : 0;
    s->connection_->signal();
  }

  static void on_state(pa_stream* stream, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    s->connection_->signal();
    pa_stream_state_t state = pa_stream_get_state(stream);
    if (!s->ready_ || PA_STREAM_IS_GOOD(state) || s->failed_) return;
    // Once the stream runs, its end is a stream error: reported once, then nothing arrives.
    s->failed_ = true;
    int code = pa_context_errno(pa_stream_get_context(stream));
    s->on_error_(gone(code) || state == PA_STREAM_TERMINATED ? describe_audio_fault(AudioFault::device_gone)
                                                             : system_text(code));
  }

  static void on_read(pa_stream* stream, std::size_t, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    const void* data = nullptr;
    std::size_t size = 0;
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) return;
      // A hole (no data, but a size) is skipped.
      if (data) s->deliver(static_cast<const std::uint8_t*>(data), size);
      pa_stream_drop(stream);
    }
  }

  // Copies whole samples out (the server's memory need not be aligned for the type) and
  // keeps a split sample's first bytes for the next fragment.
  void deliver(const std::uint8_t* data, std::size_t size) {
    pending_.insert(pending_.end(), data, data + size);
    std::size_t whole = pending_.size() / sample_bytes_;
    if (whole == 0) return;
    std::visit([&](const auto& callback) { hand_over(callback, whole); }, on_input_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole * sample_bytes_));
  }

  template <class Sample>
  void hand_over(const std::function<void(std::span<const Sample>)>& callback, std::size_t whole) {
    std::vector<Sample> samples(whole);
    std::memcpy(samples.data(), pending_.data(), whole * sizeof(Sample));
    callback(std::span<const Sample>(samples));
  }

  std::unique_ptr<Connection> connection_;
  OnInput on_input_;
  OnStreamError on_error_;
  pa_stream* stream_ = nullptr;
  std::size_t sample_bytes_ = 1;
  std::vector<std::uint8_t> pending_;
  int corked_ = -1;
  bool ready_ = false;
  bool failed_ = false;
};

class PulseDevice : public InputDevice {
 public:
  PulseDevice(std::unique_ptr<Connection> connection, std::string source)
      : connection_(std::move(connection)), source_(std::move(source)) {}

  std::optional<InputConfig> default_input_config(std::string& error) override {
    SourceInfo info{connection_.get(), std::nullopt, 0};
    {
      Connection::Lock lock(*connection_);
      connection_->finish(pa_context_get_source_info_by_name(connection_->context(), source_.c_str(),
                                                             on_source_info, &info));
    }
    if (!info.spec) {
      int code = info.error ? info.error : PA_ERR_NOENTITY;
      error = gone(code) ? describe_audio_fault(AudioFault::device_gone) : system_text(code);
      return std::nullopt;
    }
    return InputConfig{info.spec->channels, info.spec->rate, short_name(info.spec->format)};
  }

  std::unique_ptr<InputStream> build_input_stream(const InputConfig& config, OnInput on_input,
                                                  OnStreamError on_error, std::string& error) override {
    // The stream reads in the machine's own byte order; the server swaps when it must.
    pa_sample_spec spec{PA_SAMPLE_INVALID, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
    if (std::holds_alternative<OnInputI16>(on_input)) spec.format = PA_SAMPLE_S16NE;
    if (std::holds_alternative<OnInputF32>(on_input)) spec.format = PA_SAMPLE_FLOAT32NE;
    if (spec.format == PA_SAMPLE_INVALID) {
      error = describe_audio_fault(AudioFault::config_unsupported);
      return nullptr;
    }
    if (config.channels == 0 || config.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
      error = describe_audio_fault(AudioFault::invalid_argument);
      return nullptr;
    }
    // Its own connection, so that dropping the stream ends its capture thread for certain.
    auto connection = Connection::open();
    if (!connection) {
      error = describe_audio_fault(AudioFault::device_gone);
      return nullptr;
    }
    auto stream = std::make_unique<PulseStream>(std::move(connection), std::move(on_input), std::move(on_error));
    if (!stream->connect(source_, spec, error)) return nullptr;
    return stream;
  }

 private:
  std::unique_ptr<Connection> connection_;
  std::string source_;
};

}  // namespace

std::unique_ptr<InputDevice> default_input_device() {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  ServerInfo info{connection.get(), std::nullopt};
  {
    Connection::Lock lock(*connection);
    connection->finish(pa_context_get_server_info(connection->context(), on_server_info, &info));
  }
  if (!info.default_source) return nullptr;
  return std::make_unique<PulseDevice>(std::move(connection), *info.default_source);
}

}  // namespace kivo::platform
