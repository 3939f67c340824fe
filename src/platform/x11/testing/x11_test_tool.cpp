// A helper for end-to-end tests and benchmarks on the X server of the run:
//   x11_test_tool show X Y WIDTH HEIGHT RRGGBB   shows a window of that colour until its
//                                                 standard input closes; prints "shown"
//   x11_test_tool pixel X Y                       prints the screen's pixel there as rrggbb
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/x11/testing/test_windows.h"

using kivo::platform::x11::testing::TestDisplay;

int main(int argc, char** argv) {
  TestDisplay display;
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "show" && argc == 7) {
    display.show(std::atoi(argv[2]), std::atoi(argv[3]), unsigned(std::atoi(argv[4])), unsigned(std::atoi(argv[5])),
                 std::uint32_t(std::strtoul(argv[6], nullptr, 16)));
    std::printf("shown\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  if (mode == "pixel" && argc == 4) {
    std::printf("%06x\n", display.pixel_at(std::atoi(argv[2]), std::atoi(argv[3])));
    return 0;
  }
  std::fprintf(stderr, "usage: x11_test_tool show X Y WIDTH HEIGHT RRGGBB | pixel X Y\n");
  return 2;
}
