// screen_grab (the whole copy: the X connection, XGetImage, the bottom-up rows, the slot)
// against a bare XGetImage of the root on one open connection, alternating in one run. The
// allocator keeps the memory it is given back: otherwise each side's copy lands in fresh pages
// or reused ones by the chance of what the other freed, and on this machine a first touch of
// fresh memory swings either figure tenfold.
//   picker_grab_bench [ROUNDS]   prints both medians, then "ratio N" (grab / bare)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/tests/fake_app.h"
#include "screen/screen_commands.h"

using kivo::testing::answer_directly;
using kivo::testing::FakeApp;
using kivo::testing::json_body;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  FakeApp app;
  std::vector<double> grab, bare;
  for (int round = 0; round <= rounds; ++round) {
    // Alternating which goes first, so neither pays for what the other leaves behind.
    auto bare_round = [&]() -> double {
      const auto start = Clock::now();
      XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height),
                                AllPlanes, ZPixmap);
      if (!image) std::exit(1);
      XDestroyImage(image);
      return ms_since(start);
    };
    auto grab_round = [&]() -> double {
      const auto start = Clock::now();
      auto reply = answer_directly(kivo::screen_grab, &app, "screen_grab", json_body(nullptr));
      const double ms = ms_since(start);
      if (reply.kind != kivo::platform::InvokeReply::Kind::json) {
        std::fprintf(stderr, "screen_grab: %s\n", reply.text.c_str());
        std::exit(1);
      }
      return ms;
    };
    double b = 0, g = 0;
    if (round % 2) {
      b = bare_round();
      g = grab_round();
    } else {
      g = grab_round();
      b = bare_round();
    }
    if (round == 0) continue;  // warm-up
    bare.push_back(b);
    grab.push_back(g);
  }
  XCloseDisplay(display);
  const double g = median(grab), b = median(bare);
  std::printf("screen size: %d x %d\n", width, height);
  std::printf("screen_grab: median %.1f ms of %d\n", g, rounds);
  std::printf("bare XGetImage of the root: median %.1f ms of %d\n", b, rounds);
  std::printf("ratio %.3f\n", g / b);
  return 0;
}
