#include "record/take_file.h"

#include <unistd.h>

#include <glib.h>

#include "video/export_audio_file.h"

namespace kivo {

namespace {

void put_u16(platform::Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(platform::Bytes& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

void put_tag(platform::Bytes& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

platform::Bytes take_wav(std::span<const std::int16_t> samples, std::uint32_t sample_rate) {
  // The buffer never holds more than the size fields can say (kMaxTakeSamples).
  auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  platform::Bytes out;
  out.reserve(44 + static_cast<std::size_t>(data_size));
  put_tag(out, "RIFF");
  put_u32(out, 36 + data_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // one channel
  put_u32(out, sample_rate);
  put_u32(out, sample_rate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  put_tag(out, "data");
  put_u32(out, data_size);
  for (std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
  return out;
}

namespace {

std::string take_stem(std::size_t sample_count, const std::string& folder) {
  return folder + "/kivo-said-" + std::to_string(::getpid()) + "-" + std::to_string(sample_count);
}

}  // namespace

std::string take_folder() { return g_get_tmp_dir(); }

std::string take_path(std::size_t sample_count, const std::string& folder) {
  return take_stem(sample_count, folder) + ".wav";
}

Result<std::string> write_take(std::span<const std::int16_t> samples, std::uint32_t sample_rate,
                               const std::string& folder) {
  platform::Bytes wav = take_wav(samples, sample_rate);
  // Like the export's sound file, the name is easy to guess in a folder that every user may
  // write to: a file put there by someone else is replaced, never written through.
  Result<std::string> written = replace_file(take_path(samples.size(), folder), wav);
  if (std::holds_alternative<std::string>(written)) return written;
  // What holds the name may stay there; the take must not be lost to it.
  Result<std::string> fresh = write_new_file(take_stem(samples.size(), folder) + "-XXXXXX.wav", 4, wav);
  if (std::holds_alternative<std::string>(fresh)) return fresh;
  return written;
}

}  // namespace kivo
