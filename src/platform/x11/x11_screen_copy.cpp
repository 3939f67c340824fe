// The screen copy through X11: one image of the root window, which spans every monitor and
// whose origin is always 0,0. Where the server shares memory with us (a local display), it
// writes the screen straight into a segment kept with the connection; elsewhere XGetImage
// sends the pixels down the connection.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Writes the image's rows bottom-up as blue, green, red, unused into `out`, which starts
// empty. False when its pixels hold no colours of their own (a palette visual).
bool read_rows(const XImage& image, std::vector<std::uint8_t>& out) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  if constexpr (std::endian::native == std::endian::little) {
    if (is_native_bgrx(image)) {
      // Appended row by row into reserved room: the buffer is written once, never zeroed first.
      out.reserve(width * height * 4);
      for (std::size_t row = 0; row < height; ++row) {
        const auto* from = reinterpret_cast<const std::uint8_t*>(image.data) +
                           (height - 1 - row) * static_cast<std::size_t>(image.bytes_per_line);
        out.insert(out.end(), from, from + width * 4);
      }
      return true;
    }
  }
  if (!image.red_mask || !image.green_mask || !image.blue_mask) return false;
  out.resize(width * height * 4);
  const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
  auto& readable = const_cast<XImage&>(image);  // XGetPixel only reads, but takes no const
  for (std::size_t row = 0; row < height; ++row) {
    std::uint8_t* to = out.data() + row * width * 4;
    const int y = static_cast<int>(height - 1 - row);
    for (std::size_t x = 0; x < width; ++x, to += 4) {
      unsigned long pixel = XGetPixel(&readable, static_cast<int>(x), y);
      to[0] = blue.eight_bits(pixel);
      to[1] = green.eight_bits(pixel);
      to[2] = red.eight_bits(pixel);
    }
  }
  return true;
}

// A shared-memory image the size of the root, attached to one connection. The segment is
// marked for removal as soon as the server holds it, so it goes with the process whatever
// happens; only our user may attach it.
class SharedImage {
 public:
  // Null where the server cannot share memory with us (no extension, another machine, another
  // user): the copy then goes through XGetImage.
  static std::unique_ptr<SharedImage> attach(Display* display, int screen, int width, int height) {
    if (!XShmQueryExtension(display)) return nullptr;
    std::unique_ptr<SharedImage> shared(new SharedImage(display));
    shared->image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                                     static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                     &shared->segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!shared->image_) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(shared->image_->bytes_per_line) * static_cast<std::size_t>(height);
    shared->segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shared->segment_.shmid < 0) return nullptr;
    void* address = shmat(shared->segment_.shmid, nullptr, 0);
    shmctl(shared->segment_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    shared->segment_.shmaddr = shared->image_->data = static_cast<char*>(address);
    shared->segment_.readOnly = False;
    {
      ErrorTrap trap(display);
      Status attached = XShmAttach(display, &shared->segment_);
      XSync(display, False);
      if (!attached || !trap.text(display).empty()) return nullptr;
    }
    shared->attached_ = true;
    return shared;
  }

  ~SharedImage() {
    if (attached_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
    }
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
    if (image_) {
      image_->data = nullptr;  // the segment is not Xlib's to free
      XDestroyImage(image_);
    }
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  int width() const { return image_->width; }
  int height() const { return image_->height; }
  const XImage& image() const { return *image_; }

  // Fills the image from the root; the X error's text when the server refused.
  std::string read(::Window root) {
    ErrorTrap trap(display_);
    Bool read = XShmGetImage(display_, root, image_, 0, 0, AllPlanes);
    XSync(display_, False);
    std::string error = trap.text(display_);
    if (error.empty() && !read) error = "the server did not answer";
    return error;
  }

 private:
  explicit SharedImage(Display* display) : display_(display) {}

  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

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
  // Declared after the connection, so it is detached before the connection closes.
  std::unique_ptr<SharedImage> shared;
  bool shared_refused = false;  // asked once per connection

  void open_again(const std::string& wanted) {
    shared.reset();
    shared_refused = false;
    display.reset(XOpenDisplay(nullptr));
    name = wanted;
  }
};

// The shared image for a root of this size, made when there is none or the screen changed
// size; null where the server refuses to share.
SharedImage* shared_image(HeldDisplay& held, int screen, int width, int height) {
  if (held.shared && (held.shared->width() != width || held.shared->height() != height)) held.shared.reset();
  if (!held.shared && !held.shared_refused) {
    held.shared = SharedImage::attach(held.display.get(), screen, width, height);
    held.shared_refused = !held.shared;
  }
  return held.shared.get();
}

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
  if (!held.display || held.name != wanted) held.open_again(wanted);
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

  std::vector<std::uint8_t> pixels;
  if (SharedImage* shared = shared_image(held, screen, width, height)) {
    if (shared->read(RootWindow(d, screen)).empty()) {
      if (!read_rows(shared->image(), pixels)) {
        error = "the screen could not be read";
        return false;
      }
      copy = ScreenCopy{std::move(pixels), 0, 0, width, height};
      return true;
    }
    // Refused once (a server that shares memory but not this drawable): the plain way from now.
    held.shared.reset();
    held.shared_refused = true;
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

  if (!read_rows(*image, pixels)) {
    error = "the screen could not be read";
    return false;
  }
  copy = ScreenCopy{std::move(pixels), 0, 0, width, height};
  return true;
}

}  // namespace kivo::platform
