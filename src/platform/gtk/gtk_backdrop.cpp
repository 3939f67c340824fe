// A see-through window's still copy of the screen, painted by the window itself beneath its
// page. Without a compositing manager a transparent window shows black, not the screen; with
// one it would show the live screen. Either way the user should see the pixels a pick reads.
#include <bit>

#include "platform/gtk/gtk_app.h"

namespace kivo::platform::gtk {

namespace {

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const Window& window = *static_cast<const Window*>(data);
  const double scale = gtk_widget_get_scale_factor(widget);
  cairo_save(cr);
  cairo_scale(cr, 1 / scale, 1 / scale);  // the copy is in physical pixels
  // Its rows are stored bottom-up.
  cairo_translate(cr, 0, window.backdrop->height);
  cairo_scale(cr, 1, -1);
  cairo_set_source_surface(cr, window.backdrop_surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // the web view draws the page above it
}

}  // namespace

void show_backdrop(Window& window, std::shared_ptr<const ScreenCopy> copy) {
  // Cairo's RGB24 pixel is a native 32-bit word with red in bits 16-23: blue, green, red,
  // unused in memory on a little-endian machine, the copy's own order.
  if constexpr (std::endian::native != std::endian::little) return;
  if (!copy || copy->width <= 0 || copy->height <= 0) return;
  const int stride = copy->width * 4;
  if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, copy->width) != stride ||
      copy->pixels.size() < std::size_t(stride) * std::size_t(copy->height))
    return;
  // Cairo only reads a source surface; the pixels stay as the copy has them.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(copy->pixels.data()), CAIRO_FORMAT_RGB24, copy->width, copy->height, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  window.backdrop = std::move(copy);
  window.backdrop_surface.reset(surface);
  g_signal_connect(window.window, "draw", G_CALLBACK(on_draw), &window);
}

}  // namespace kivo::platform::gtk
