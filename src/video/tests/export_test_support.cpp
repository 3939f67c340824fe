/*
 * Drives the export commands for tests and inspects what they produce. ExportApp sends each call
 * through answer_directly with the fake app, so a reply arrives already turned into an answer,
 * while ScratchDir gives each test a temporary folder that is removed on destruction. solid_frame
 * and tone_wav build input bytes in memory, and write_script writes executable shell scripts.
 * run_tool spawns a program synchronously and collects its exit code and output; probe_streams and
 * first_frame both go through it to run ffprobe and ffmpeg on a finished file. appears polls for a
 * file that another process is expected to create.
 */
#include "video/tests/export_test_support.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <glib.h>

#include "video/export_commands.h"

namespace kivo::testing {

namespace {

// Little-endian, low byte first: 0x0102 is stored as 02 01, the byte order of WAV header fields.
void put_u16(platform::Bytes& out, std::uint16_t v) {
  out.push_back(v & 0xff);
  out.push_back(v >> 8);
}
void put_u32(platform::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}
// Copies exactly four bytes from text, so it only suits four-character tags, and the terminating
// NUL is never written.
void put_text(platform::Bytes& out, const char* text) { out.insert(out.end(), text, text + 4); }

}  // namespace

ScratchDir::ScratchDir() {
  GError* error = nullptr;
  // g_dir_make_tmp fills in the XXXXXX with a unique suffix in the temp folder; on failure it
  // returns null and sets error, whose message becomes the exception text.
  gchar* made = g_dir_make_tmp("kivo-video-test-XXXXXX", &error);
  if (!made) throw std::runtime_error(error->message);
  dir_ = made;
  // dir_ keeps its own copy of the path, so the GLib string can be freed right away.
  g_free(made);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(dir_, ignored);
}

// Each wrapper passes the command function, the fake app, the command name and a body; frame and
// audio send raw bytes, while the _json variants send the same commands a JSON body.
platform::InvokeReply ExportApp::start(nlohmann::json args) {
  return answer_directly(start_export, &app, "start_export", json_body(std::move(args)));
}
platform::InvokeReply ExportApp::frame(platform::Bytes bytes) {
  return answer_directly(export_frame, &app, "export_frame", raw_body(std::move(bytes)));
}
platform::InvokeReply ExportApp::frame_json(nlohmann::json value) {
  return answer_directly(export_frame, &app, "export_frame", json_body(std::move(value)));
}
platform::InvokeReply ExportApp::finish() {
  // finish and cancel take no arguments, so their body is JSON null.
  return answer_directly(finish_export, &app, "finish_export", json_body(nullptr));
}
platform::InvokeReply ExportApp::cancel() {
  return answer_directly(cancel_export, &app, "cancel_export", json_body(nullptr));
}
platform::InvokeReply ExportApp::audio(platform::Bytes wav) {
  return answer_directly(export_audio, &app, "export_audio", raw_body(std::move(wav)));
}
platform::InvokeReply ExportApp::audio_json() {
  // Sends export_audio a JSON object where the other audio wrapper sends raw WAV bytes.
  return answer_directly(export_audio, &app, "export_audio", json_body({{"wav", "RIFF"}}));
}

nlohmann::json mp4_args(const std::string& path, std::uint32_t width, std::uint32_t height,
                        const std::string& background) {
  // The rate is fixed at 24/1, and kind, clear and audio are left out, which read_export_start
  // turns into empty optionals.
  return {{"path", path}, {"width", width}, {"height", height}, {"fpsNum", 24}, {"fpsDen", 1},
          {"background", background}};
}

platform::Bytes solid_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                            std::uint8_t b, std::uint8_t a) {
  // Four bytes per pixel in R, G, B, A order, so a 2x1 frame is 8 bytes; the size is multiplied in
  // size_t rather than in 32 bits.
  platform::Bytes frame(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = r;
    frame[i + 1] = g;
    frame[i + 2] = b;
    frame[i + 3] = a;
  }
  return frame;
}

platform::Bytes tone_wav(std::uint32_t sample_rate, std::uint16_t channels, double seconds) {
  // Truncates toward zero: 44100 Hz for 0.5 s gives 22050 frames.
  const auto frames = static_cast<std::uint32_t>(sample_rate * seconds);
  const std::uint32_t data_size = frames * channels * 2;
  platform::Bytes wav;
  // Room for the whole file up front: one allocation, and g++ no longer takes the first
  // insert into an empty vector for an overflow.
  wav.reserve(44 + std::size_t(data_size));
  put_text(wav, "RIFF");
  // The RIFF size counts everything after this field: 36 header bytes (WAVE tag, the 24-byte fmt
  // chunk, the data tag and its size) plus the samples.
  put_u32(wav, 36 + data_size);
  put_text(wav, "WAVE");
  put_text(wav, "fmt ");
  // A 16-byte fmt chunk with format 1, plain PCM with no extension.
  put_u32(wav, 16);
  put_u16(wav, 1);  // PCM
  put_u16(wav, channels);
  put_u32(wav, sample_rate);
  // Byte rate and block align follow from 16-bit samples: 48000 Hz stereo gives 192000 bytes per
  // second and 4 bytes per frame.
  put_u32(wav, sample_rate * channels * 2);
  put_u16(wav, channels * 2);
  put_u16(wav, 16);
  put_text(wav, "data");
  put_u32(wav, data_size);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // A 440 Hz sine at amplitude 8000, about a quarter of the int16 range, with the same value
    // written to every channel.
    auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / sample_rate));
    // The cast to uint16 keeps the two's-complement bits, so negative samples are stored as they
    // should be.
    for (std::uint16_t c = 0; c < channels; ++c) put_u16(wav, static_cast<std::uint16_t>(sample));
  }
  return wav;
}

std::string write_script(const std::string& path, const std::string& body) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body;
  }
  ::chmod(path.c_str(), 0755);
  return path;
}

ToolRun run_tool(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  // g_spawn_sync wants a NUL-terminated char* array; the pointers borrow argv's strings, which
  // outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ToolRun run;
  // With no working folder or environment given, the child inherits ours, and under
  // G_SPAWN_DEFAULT argv[0] is used as given, with no PATH search.
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                    &error)) {
    // If the spawn itself fails, exit_code stays -1 and err holds GLib's message.
    run.err = error->message;
    g_error_free(error);
    return run;
  }
  // A child killed by a signal also reports -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = out ? out : "";
  run.err = err ? err : "";
  g_free(out);
  g_free(err);
  return run;
}

std::vector<nlohmann::json> probe_streams(const std::string& path) {
  // -count_frames makes ffprobe decode the whole file so nb_read_frames is filled in, and
  // errors-only logging keeps stdout pure JSON.
  ToolRun run = run_tool({KIVO_FFPROBE, "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,codec_name,pix_fmt,width,height,sample_rate,nb_read_frames,"
                          "color_space,color_primaries,color_transfer,color_range",
                          "-of", "json", path});
  if (run.exit_code != 0) return {};
  // The non-throwing parse gives a discarded value on bad text, which the check below rejects, so
  // any failure comes back as an empty list.
  auto parsed = nlohmann::json::parse(run.out, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("streams")) return {};
  return parsed["streams"].get<std::vector<nlohmann::json>>();
}

platform::Bytes first_frame(const std::string& path, const std::string& pix_fmt) {
  // stdout of g_spawn_sync is text; a NUL-safe copy goes through a file instead.
  std::string raw = path + ".frame";
  // -frames:v 1 stops after the first picture, and -y overwrites a .frame file left from an
  // earlier run.
  ToolRun run = run_tool({KIVO_FFMPEG, "-v", "error", "-y", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", pix_fmt, raw});
  if (run.exit_code != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  platform::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(raw);
  return bytes;
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool appears(const std::string& path) {
  // 1000 tries 10 ms apart give the 10 s limit; the checks add their own time, so the real wait
  // runs slightly longer.
  for (int i = 0; i < 1000; ++i) {
    if (exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kivo::testing
