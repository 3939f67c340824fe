// The page export benchmark's reference: the native export job fed the page's own frames
// (decoded back from its MP4) straight from memory, with the page's export arguments.
// Usage: export_from_memory_bench FRAMES.rgba WIDTH HEIGHT ROUNDS OUT.mp4; prints one line of
// seconds per round.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/fake_app.h"
#include "video/export_commands.h"
#include "video/exporting.h"
#include "video/ffmpeg_location.h"

namespace {

using kivo::platform::Bytes;
using kivo::platform::InvokeReply;
using kivo::testing::answer_directly;
using kivo::testing::json_body;
using kivo::testing::raw_body;
using Clock = std::chrono::steady_clock;

bool ok(const InvokeReply& reply, const char* what) {
  if (reply.kind != InvokeReply::Kind::error) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, reply.text.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s FRAMES.rgba WIDTH HEIGHT ROUNDS OUT.mp4\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), rounds = std::atoi(argv[4]);
  const std::size_t frame_bytes = std::size_t(width) * height * 4;
  std::ifstream raw(argv[1], std::ios::binary);
  std::vector<Bytes> frames;
  for (Bytes frame(frame_bytes); raw.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame_bytes));)
    frames.push_back(frame);
  if (frames.empty()) {
    std::fprintf(stderr, "no frames in %s\n", argv[1]);
    return 1;
  }
  kivo::use_ffmpeg_at(KIVO_FFMPEG);
  const nlohmann::json args{{"path", argv[5]}, {"width", width},   {"height", height},   {"fpsNum", 24},
                            {"fpsDen", 1},     {"background", "#f0ece2ff"}, {"audio", nullptr}, {"kind", "video"},
                            {"clear", false}};
  for (int round = 0; round < rounds; ++round) {
    kivo::testing::FakeApp app;
    kivo::Exporting exporting;
    app.states().add(exporting);
    std::vector<Bytes> bodies = frames;  // copied before the clock starts: each call takes its body
    const auto begin = Clock::now();
    bool fine = ok(answer_directly(kivo::start_export, &app, "start_export", json_body(args)), "start_export");
    for (std::size_t i = 0; fine && i < bodies.size(); ++i)
      fine = ok(answer_directly(kivo::export_frame, &app, "export_frame", raw_body(std::move(bodies[i]))), "export_frame");
    fine = fine && ok(answer_directly(kivo::finish_export, &app, "finish_export", json_body(nullptr)), "finish_export");
    if (!fine) return 1;
    std::printf("%zu %.3f\n", frames.size(), std::chrono::duration<double>(Clock::now() - begin).count());
    std::fflush(stdout);
  }
  return 0;
}
