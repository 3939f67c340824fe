// Helpers of the export tests: calling the commands, scratch folders, and looking at what
// ffmpeg wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge.h"
#include "platform/tests/fake_app.h"
#include "video/exporting.h"

namespace kivo::testing {

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// An application with the export state registered, and the five commands on it. Each call
// answers as the dispatcher would: a thrown CommandError becomes an error answer.
class ExportApp {
 public:
  ExportApp() { app.states().add(exporting); }

  platform::InvokeReply start(nlohmann::json args);
  platform::InvokeReply frame(platform::Bytes bytes);
  platform::InvokeReply frame_json(nlohmann::json value);
  platform::InvokeReply finish();
  platform::InvokeReply cancel();
  platform::InvokeReply audio(platform::Bytes wav);
  platform::InvokeReply audio_json();

  FakeApp app;
  Exporting exporting;
};

// The start_export arguments of an MP4 of the given size at 24 frames per second.
nlohmann::json mp4_args(const std::string& path, std::uint32_t width, std::uint32_t height,
                        const std::string& background = "#336699ff");

// One RGBA frame, every pixel the same.
platform::Bytes solid_frame(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                            std::uint8_t b, std::uint8_t a);

// A 16-bit PCM WAV of a quiet tone.
platform::Bytes tone_wav(std::uint32_t sample_rate, std::uint16_t channels, double seconds);

// Writes an executable shell script (a stand-in for ffmpeg).
std::string write_script(const std::string& path, const std::string& body);

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};
ToolRun run_tool(const std::vector<std::string>& argv);

// ffprobe's view of a file's streams: one JSON object per stream.
std::vector<nlohmann::json> probe_streams(const std::string& path);

// The first frame of a picture file decoded to `pix_fmt` ("rgb24", "rgba"), rows from the top.
platform::Bytes first_frame(const std::string& path, const std::string& pix_fmt);

// Waits (at most 10 s) until a file exists at `path`.
bool appears(const std::string& path);

bool exists(const std::string& path);

}  // namespace kivo::testing
