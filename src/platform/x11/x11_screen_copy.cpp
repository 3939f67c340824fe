// The screen copy through X11: one XGetImage of the root window, which spans every monitor
// and whose origin is always 0,0.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/screen_copy.h"

namespace kivo::platform {

namespace {

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct ImageDestroy {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroy>;

// Xlib sends protocol errors to one process-wide handler. While a copy runs, ours keeps the
// errors of the copy's own connection and passes every other one to the handler it replaced,
// so the toolkit's connection is handled as before.
std::mutex trap_lock;
Display* trapped_display = nullptr;
XErrorHandler replaced_handler = nullptr;
bool trapped = false;
XErrorEvent trapped_error{};

int on_x_error(Display* display, XErrorEvent* event) {
  if (display == trapped_display) {
    if (!trapped) trapped_error = *event;
    trapped = true;
    return 0;
  }
  return replaced_handler ? replaced_handler(display, event) : 0;
}

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : hold_(trap_lock) {
    trapped_display = display;
    trapped = false;
    replaced_handler = XSetErrorHandler(on_x_error);
  }
  ~ErrorTrap() {
    XSetErrorHandler(replaced_handler);
    trapped_display = nullptr;
    replaced_handler = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // "<X's text for the error> (X error <code>)", or empty when no error came.
  std::string text(Display* display) const {
    if (!trapped) return {};
    char message[256] = {};
    XGetErrorText(display, trapped_error.error_code, message, sizeof message);
    return std::string(message) + " (X error " + std::to_string(trapped_error.error_code) + ")";
  }

 private:
  std::lock_guard<std::mutex> hold_;
};

// How one channel sits in a pixel value: its shift and width in bits.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(unsigned long m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while ((m >> (shift + bits)) & 1) ++bits;
  }
  std::uint8_t eight_bits(unsigned long pixel) const {
    unsigned long v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    return static_cast<std::uint8_t>(v * 255 / ((1ul << bits) - 1));
  }
};

bool is_native_bgrx(const XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xff0000 &&
         image.green_mask == 0xff00 && image.blue_mask == 0xff;
}

// Writes the image's rows bottom-up as blue, green, red, unused. False when its pixels hold
// no colours of their own (a palette visual).
bool read_rows(XImage& image, std::vector<std::uint8_t>& out) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  if constexpr (std::endian::native == std::endian::little) {
    if (is_native_bgrx(image)) {
      for (std::size_t row = 0; row < height; ++row)
        std::memcpy(out.data() + row * width * 4,
                    image.data + (height - 1 - row) * static_cast<std::size_t>(image.bytes_per_line), width * 4);
      return true;
    }
  }
  if (!image.red_mask || !image.green_mask || !image.blue_mask) return false;
  const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
  for (std::size_t row = 0; row < height; ++row) {
    std::uint8_t* to = out.data() + row * width * 4;
    const int y = static_cast<int>(height - 1 - row);
    for (std::size_t x = 0; x < width; ++x, to += 4) {
      unsigned long pixel = XGetPixel(&image, static_cast<int>(x), y);
      to[0] = blue.eight_bits(pixel);
      to[1] = green.eight_bits(pixel);
      to[2] = red.eight_bits(pixel);
    }
  }
  return true;
}

std::string no_display_text() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name)
    return "no screen to read: there is no X display (the screen is copied through X11; under "
           "Wayland that needs Xwayland)";
  return std::string("no screen to read: the X display ") + name + " cannot be opened";
}

// One connection, kept from one copy to the next: opening a connection costs several times
// what the copy itself does. It is opened again when DISPLAY names another server.
struct HeldDisplay {
  std::mutex lock;
  std::string name;
  DisplayPtr display;
};

HeldDisplay& held_display() {
  static HeldDisplay held;
  return held;
}

}  // namespace

bool copy_screen(ScreenCopy& copy, std::string& error) {
  HeldDisplay& held = held_display();
  std::lock_guard hold(held.lock);
  const char* name = std::getenv("DISPLAY");
  const std::string wanted = name ? name : "";
  if (!held.display || held.name != wanted) {
    held.display.reset(XOpenDisplay(nullptr));
    held.name = wanted;
  }
  if (!held.display) {
    error = no_display_text();
    return false;
  }
  Display* d = held.display.get();
  const int screen = DefaultScreen(d);
  // Asked of the server each time: monitors come and go while a connection stays open.
  ::Window root_return = 0;
  int root_x = 0, root_y = 0;
  unsigned root_width = 0, root_height = 0, border = 0, depth = 0;
  XGetGeometry(d, RootWindow(d, screen), &root_return, &root_x, &root_y, &root_width, &root_height, &border, &depth);
  const int width = static_cast<int>(root_width);
  const int height = static_cast<int>(root_height);
  if (width <= 0 || height <= 0) {
    error = "the screen has no size";
    return false;
  }

  ImagePtr image;
  std::string x_error;
  {
    ErrorTrap trap(d);
    image.reset(XGetImage(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap));
    XSync(d, False);
    x_error = trap.text(d);
  }
  if (!image) {
    error = x_error.empty() ? "no room for a copy of the screen" : "the screen could not be copied: " + x_error;
    return false;
  }
  if (!image->red_mask && !image->green_mask && !image->blue_mask) {
    Visual* visual = DefaultVisual(d, screen);
    image->red_mask = visual->red_mask;
    image->green_mask = visual->green_mask;
    image->blue_mask = visual->blue_mask;
  }

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (!read_rows(*image, pixels)) {
    error = "the screen could not be read";
    return false;
  }
  copy = ScreenCopy{std::move(pixels), 0, 0, width, height};
  return true;
}

}  // namespace kivo::platform
