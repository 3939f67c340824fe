// What the call-table fuzzer stands at the platform line in place of the display, the sound
// server, the router and the lip-sync tool: a small still screen, a microphone that hums, a
// network where no router answers (at once, rather than after the search's seconds), and a tool
// that answers at once. Everything above the line is the program's own.
#include <miniupnpc/miniupnpc.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lipsync/lipsync_files.h"
#include "platform/audio_input.h"
#include "platform/screen_copy.h"

namespace kivo {

namespace platform {

bool copy_screen(ScreenCopy& copy, std::string& error) {
  static std::atomic<unsigned> grabs{0};
  // Every seventh grab fails, as a display that went away would.
  if (++grabs % 7 == 0) {
    error = "no screen to read: the fuzzer's screen is away";
    return false;
  }
  copy.x = -16;
  copy.y = 8;
  copy.width = 64;
  copy.height = 48;
  copy.pixels.resize(std::size_t(copy.width) * copy.height * 4);
  for (std::size_t i = 0; i < copy.pixels.size(); ++i) copy.pixels[i] = static_cast<std::uint8_t>(i * 37);
  return true;
}

namespace {

class HummingStream final : public InputStream {
 public:
  explicit HummingStream(OnInput on_input) : on_input_(std::move(on_input)) {}
  ~HummingStream() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool play(std::string&) override {
    thread_ = std::thread([this] {
      std::vector<float> block(480, 0.25f);
      while (!stop_) {
        if (auto* f32 = std::get_if<OnInputF32>(&on_input_)) (*f32)(block);
        // 10 ms of sound every 10 ms, as a real microphone: a faster one only makes a recording
        // that is never stopped cost the fuzzer more of its time and memory.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    return true;
  }

 private:
  OnInput on_input_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HummingDevice final : public InputDevice {
 public:
  std::optional<InputConfig> default_input_config(std::string&) override { return InputConfig{1, 48000, "f32"}; }
  std::unique_ptr<InputStream> build_input_stream(const InputConfig&, OnInput on_input, OnStreamError,
                                                  std::string&) override {
    return std::make_unique<HummingStream>(std::move(on_input));
  }
};

}  // namespace

std::unique_ptr<InputDevice> default_input_device() { return std::make_unique<HummingDevice>(); }

}  // namespace platform

namespace {

// A tool that exits at once, writing nothing: the run's failure path, reached without a recogniser.
constexpr char kFakeTool[] = "#!/bin/sh\nexit 0\n";

}  // namespace

}  // namespace kivo

// Takes the place of the library's search: the executable's definition is the one that binds.
extern "C" UPNPDev* upnpDiscoverDevices(const char* const*, int, const char*, const char*, int, int, unsigned char,
                                        int* error, int) {
  if (error) *error = UPNPDISCOVER_SUCCESS;
  return nullptr;
}

namespace kivo {

const LipSyncTool& lip_sync_tool() {
  static const LipSyncFile files[] = {
      {"mouthcues", {reinterpret_cast<const std::uint8_t*>(kFakeTool), sizeof kFakeTool - 1}, true},
  };
  static const LipSyncTool tool{"mouthcues-fuzz", "mouthcues", files};
  return tool;
}

}  // namespace kivo
