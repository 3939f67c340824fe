// Plain coloured X windows at known places, so a screen copy has known pixels. They are
// override-redirect, so no window manager is needed to place or map them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kivo::platform::x11::testing {

class TestDisplay {
 public:
  TestDisplay() : display_(XOpenDisplay(nullptr)) {}
  ~TestDisplay() {
    for (Window w : windows_) XDestroyWindow(display_, w);
    if (display_) XCloseDisplay(display_);
  }
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  explicit operator bool() const { return display_ != nullptr; }
  int width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
  int height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

  // A window of one colour (0xRRGGBB on the 24-bit true-colour root), shown on top.
  Window show(int x, int y, unsigned width, unsigned height, std::uint32_t rgb) {
    Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, rgb);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display_, w, CWOverrideRedirect, &attributes);
    XMapRaised(display_, w);
    XSync(display_, False);
    windows_.push_back(w);
    return w;
  }

  // The root's pixel at (x, y) as 0xRRGGBB: what the screen shows there now.
  std::uint32_t pixel_at(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xffffffffu;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<std::uint32_t>(pixel & 0xffffff);
  }

  void repaint(Window w, std::uint32_t rgb) {
    XSetWindowBackground(display_, w, rgb);
    XClearWindow(display_, w);
    XSync(display_, False);
  }

 private:
  Display* display_;
  std::vector<Window> windows_;
};

}  // namespace kivo::platform::x11::testing
