// Feeds 300 frames of 1920 x 1080 through export_frame into ffmpeg, then lets ffmpeg encode the
// same frames from a file with the same arguments, and compares the frame rates. Each frame
// takes the bridge's road: copied from memory into a shared buffer, as our extension copies
// the page's frame, handed to export_frame where it lies, and lent back once the host lets it go.
// The input path should cost nothing next to the encoder: the ratio's goal is at least 0.95.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "platform/base/command_error.h"
#include "platform/shared_buffers.h"
#include "platform/tests/fake_app.h"
#include "video/export_commands.h"
#include "video/export_start.h"
#include "video/exporting.h"
#include "video/ffmpeg_arguments.h"
#include "video/ffmpeg_child.h"
#include "video/ffmpeg_location.h"

namespace {

using kivo::platform::Bytes;
using kivo::platform::InvokeReply;
using kivo::testing::answer_directly;
using kivo::testing::json_body;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kFrames = 300;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 4;

// Something like a drawn animation: a flat background, a moving shape with an outline, and a
// sweeping line, so the encoder has real motion to work on.
Bytes render_frame(int index) {
  Bytes frame(std::size_t(kWidth) * kHeight * 4);
  auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = &frame[(std::size_t(y) * kWidth + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  };
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) put(x, y, 240, 236, 226 - std::uint8_t(y / 20));
  const int cx = 200 + index * 5, cy = 540 + int(200 * std::sin(index / 15.0)), radius = 150;
  for (int y = cy - radius - 4; y <= cy + radius + 4; ++y)
    for (int x = cx - radius - 4; x <= cx + radius + 4; ++x) {
      if (x < 0 || y < 0 || x >= int(kWidth) || y >= int(kHeight)) continue;
      int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= radius * radius) put(x, y, 220, 80, 60);
      else if (d2 <= (radius + 4) * (radius + 4)) put(x, y, 30, 30, 30);
    }
  const std::uint32_t line_x = (index * 7) % kWidth;
  for (std::uint32_t y = 100; y < 980; ++y)
    for (std::uint32_t x = line_x; x < std::min(kWidth, line_x + 6); ++x) put(x, y, 40, 60, 160);
  return frame;
}

bool ok(const InvokeReply& reply, const char* what) {
  if (reply.kind != InvokeReply::Kind::error) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, reply.text.c_str());
  return false;
}

// The frames in memory: the file mapped with its pages in place, standing for the page's
// rendered frames.
class MappedFrames {
 public:
  explicit MappedFrames(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* map = ::mmap(nullptr, kFrames * kFrameBytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) map_ = static_cast<const std::uint8_t*>(map);
  }
  ~MappedFrames() {
    if (map_) ::munmap(const_cast<std::uint8_t*>(map_), kFrames * kFrameBytes);
  }
  MappedFrames(const MappedFrames&) = delete;
  MappedFrames& operator=(const MappedFrames&) = delete;
  bool ok() const { return map_ != nullptr; }
  const std::uint8_t* frame(int index) const { return map_ + std::size_t(index) * kFrameBytes; }

 private:
  const std::uint8_t* map_ = nullptr;
};

// The shared buffers as the page's process and the host share them: the page copies a frame
// into a buffer lent to it (or one newly lent), the host lends the body out of it to
// export_frame, and a buffer the host lets go of (once ffmpeg has read its frame) is lent back.
class SharedFrames {
 public:
  ~SharedFrames() {
    for (auto& b : held_) ::munmap(b.map, b.capacity);
  }
  SharedFrames() = default;
  SharedFrames(const SharedFrames&) = delete;
  SharedFrames& operator=(const SharedFrames&) = delete;

  // The page's side: the frame copied in, then handed over as a call's body.
  std::optional<kivo::platform::CommandBody> send(const std::uint8_t* frame) {
    auto it = std::find_if(held_.begin(), held_.end(), [](const Held& b) { return b.lent; });
    if (it == held_.end()) {
      auto grant = buffers_.lend_for_body(kPeer, kFrameBytes);
      if (!grant) return std::nullopt;
      void* map = ::mmap(nullptr, grant->capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, grant->fd.get(), 0);
      if (map == MAP_FAILED) return std::nullopt;
      it = held_.insert(held_.end(), {grant->buffer, grant->lease, static_cast<std::uint8_t*>(map), grant->capacity});
    }
    std::memcpy(it->map, frame, kFrameBytes);
    auto claim = buffers_.take_body(kPeer, {it->buffer, it->lease, kFrameBytes});
    if (!claim.ok) return std::nullopt;
    it->lent = false;
    return kivo::platform::CommandBody{true, nullptr, std::move(claim.bytes)};
  }
  // After an answer: the buffers the host let go of come back.
  void take_back() {
    for (auto& b : held_)
      if (!b.lent)
        if (auto grant = buffers_.lend_again(kPeer, b.buffer)) {
          b.lease = grant->lease;
          b.lent = true;
        }
  }
  std::size_t count() const { return held_.size(); }

 private:
  static constexpr kivo::platform::SharedBuffers::Peer kPeer = 1;
  struct Held {
    std::uint64_t buffer, lease;
    std::uint8_t* map;
    std::uint64_t capacity;
    bool lent = true;
  };
  kivo::platform::SharedBuffers buffers_;
  std::vector<Held> held_;
};

// One export through the commands, timed from start_export to finish_export's answer. As from
// the page, one frame is in flight.
double export_through_commands(const std::string& raw_path, const nlohmann::json& args) {
  MappedFrames frames(raw_path);
  SharedFrames shared;
  if (!frames.ok()) {
    std::perror("mapping the frames");
    return -1;
  }
  kivo::testing::FakeApp app;
  kivo::Exporting exporting;
  app.states().add(exporting);

  const auto begin = Clock::now();
  bool fine = ok(answer_directly(kivo::start_export, &app, "start_export", json_body(args)), "start_export");
  for (int i = 0; fine && i < kFrames; ++i) {
    auto body = shared.send(frames.frame(i));
    fine = body && ok(answer_directly(kivo::export_frame, &app, "export_frame", std::move(*body)), "export_frame");
    shared.take_back();
  }
  fine = fine && ok(answer_directly(kivo::finish_export, &app, "finish_export", json_body(nullptr)),
                    "finish_export");
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  return fine ? seconds : -1;
}

// ffmpeg with the same arguments, reading the frames from the file instead of its input.
double export_from_file(const std::string& program, const std::string& raw_path, kivo::ExportStart start) {
  std::vector<std::string> args = kivo::ffmpeg_arguments(start);
  for (auto& arg : args)
    if (arg == "pipe:0") arg = raw_path;
  const auto begin = Clock::now();
  try {
    kivo::FfmpegChild child = kivo::FfmpegChild::start(program, args);
    { kivo::ChildStdin no_input = child.take_stdin(); }
    std::string error;
    if (!child.wait(error) || !child.succeeded()) {
      std::fprintf(stderr, "ffmpeg from the file failed: %s%s\n", error.c_str(),
                   child.collect_error_output().c_str());
      return -1;
    }
  } catch (const kivo::CommandError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return -1;
  }
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

}  // namespace

// Usage: export_native_bench [rounds]. Each round runs both ways, in alternating order, and
// gives one ratio; the median of the rounds' ratios counts, which keeps a burst of other load
// on the machine (it falls on one way of one round) out of the figure.
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string program = KIVO_FFMPEG;
  kivo::use_ffmpeg_at(program);
  const std::filesystem::path dir = std::string(g_get_tmp_dir()) + "/kivo-export-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string raw_path = (dir / "frames.rgba").string();
  {
    std::ofstream raw(raw_path, std::ios::binary);
    for (int i = 0; i < kFrames; ++i) {
      Bytes frame = render_frame(i);
      raw.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
  }
  // The frames reach the disk before any round: writing them back would otherwise fall on the
  // first round alone.
  if (int fd = ::open(raw_path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }

  kivo::ExportStart start;
  start.path = (dir / "piped.mp4").string();
  start.width = kWidth;
  start.height = kHeight;
  start.fps_num = 24;
  start.fps_den = 1;
  start.background = "#f0ece2ff";
  const nlohmann::json args{{"path", start.path}, {"width", kWidth},   {"height", kHeight},
                            {"fpsNum", 24},       {"fpsDen", 1},       {"background", start.background}};
  kivo::ExportStart from_file = start;
  from_file.path = (dir / "from-file.mp4").string();

  std::printf("frames: %d of %ux%u, MP4 (libx264 slow, crf 12), %d rounds\n", kFrames, kWidth, kHeight, rounds);
  std::vector<double> ratios, piped_times, file_times;
  // An untimed round first, each way once: the first pass over the frames' fresh pages copies
  // at about half the speed of any later one (measured: 8.6 ms a frame against 3.5), which
  // would fall on the first export through export_frame alone.
  bool fine = true;
  {
    const double piped = export_through_commands(raw_path, args);
    const double file = export_from_file(program, raw_path, from_file);
    fine = piped > 0 && file > 0;
    if (fine)
      std::printf("warm-up (not counted): through export_frame %.2f s, ffmpeg from a file %.2f s\n", piped, file);
  }
  for (int round = 0; fine && round < rounds; ++round) {
    double piped = 0, file = 0;
    if (round % 2 == 0) {
      piped = export_through_commands(raw_path, args);
      file = export_from_file(program, raw_path, from_file);
    } else {
      file = export_from_file(program, raw_path, from_file);
      piped = export_through_commands(raw_path, args);
    }
    fine = piped > 0 && file > 0;
    if (!fine) break;
    std::printf("round %d: through export_frame %.2f s (%.2f frames/s), ffmpeg from a file %.2f s (%.2f frames/s), "
                "ratio %.3f\n",
                round + 1, piped, kFrames / piped, file, kFrames / file, file / piped);
    std::fflush(stdout);
    ratios.push_back(file / piped);
    piped_times.push_back(piped);
    file_times.push_back(file);
  }

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!fine) return 1;

  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("median through export_frame: %.2f frames/s\n", kFrames / median(piped_times));
  std::printf("median ffmpeg from a file:   %.2f frames/s\n", kFrames / median(file_times));
  std::printf("ratio %.3f\n", median(ratios));
  return 0;
}
