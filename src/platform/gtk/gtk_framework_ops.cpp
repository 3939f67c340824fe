// The framework operations carried out with GTK and WebKitGTK: the backend under the portable
// operations of platform/framework_ops.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>

#include "platform/gtk/gtk_app.h"

namespace kivo::platform::gtk {

namespace {

using nlohmann::json;

// Rounds the quotient toward negative infinity, where C++ division truncates toward zero:
// floor_div(-3, 2) gives -3/2 = -1, and the remainder -1 is negative, so the result is -2.
// floor_div(3, 2) gives 1.
int floor_div(int value, int by) {
  return value / by - (value % by < 0 ? 1 : 0);
}

// Rounded up, so that a physical size is covered whole.
int logical_side(int physical, int scale) { return window_side((std::int64_t(physical) + scale - 1) / scale); }

// Carries each portable framework operation straight onto GtkApp and GTK calls. Operations that
// take a label look up the live window through app_ at the time of the call. The app is held by
// reference and must outlive this backend.
class GtkFramework final : public FrameworkBackend {
 public:
  explicit GtkFramework(GtkApp& app) : app_(app) {}

  const AppContext& context() const override { return app_.context(); }

  bool has_window(std::string_view label) override { return app_.find_window(label) != nullptr; }
  // The labels come in the order that app_.windows() iterates.
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (const auto& [label, w] : app_.windows()) labels.push_back(label);
    return labels;
  }
  bool create_window(const WindowOptions& options, std::string& error) override {
    return app_.create_window(options, error) != nullptr;
  }

  // Width and height come back in physical pixels, as GTK's logical size times the scale factor.
  // For example, 800x600 at scale 2 gives 1600x1200. The position is passed on as GTK reports it.
  WindowFacts window_facts(std::string_view label) override {
    GtkWindow* w = window(label);
    WindowFacts facts;
    // A window without a title yields an empty string rather than null.
    facts.title = gtk_window_get_title(w) ?: "";
    facts.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_get_size(w, &facts.width, &facts.height);
    facts.width *= facts.scale_factor;
    facts.height *= facts.scale_factor;
    gtk_window_get_position(w, &facts.x, &facts.y);
    facts.visible = gtk_widget_get_visible(GTK_WIDGET(w));
    facts.focused = gtk_window_is_active(w);
    facts.maximized = gtk_window_is_maximized(w);
    return facts;
  }
  // The default seat's pointer position is taken in screen coordinates, since no screen is asked
  // for. It is multiplied by the window's scale to give physical pixels.
  std::pair<int, int> cursor_position(std::string_view label) override {
    GtkWidget* w = GTK_WIDGET(window(label));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(w)));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const int scale = gtk_widget_get_scale_factor(w);
    return {x * scale, y * scale};
  }
  void set_title(std::string_view label, const std::string& title) override {
    gtk_window_set_title(window(label), title.c_str());
  }
  // Physical coordinates are divided by the scale with floor rounding, so a position left of or
  // above the origin rounds outward. For example, x = -3 at scale 2 moves to -2, not -1.
  void move_window(std::string_view label, int x, int y, bool physical) override {
    GtkWindow* w = window(label);
    const int scale = physical ? gtk_widget_get_scale_factor(GTK_WIDGET(w)) : 1;
    gtk_window_move(w, floor_div(x, scale), floor_div(y, scale));
  }
  // Physical sizes are rounded up so the window covers them whole. For example, a width of 1001 at
  // scale 2 becomes (1001 + 1) / 2 = 501 logical, which is 1002 physical.
  void resize_window(std::string_view label, int width, int height, bool physical) override {
    GtkWindow* w = window(label);
    const int scale = physical ? gtk_widget_get_scale_factor(GTK_WIDGET(w)) : 1;
    gtk_window_resize(w, logical_side(width, scale), logical_side(height, scale));
  }
  void toggle_maximize(std::string_view label) override {
    GtkWindow* w = window(label);
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  }
  void focus_window(std::string_view label) override { gtk_window_present(window(label)); }
  void keep_above(std::string_view label, bool above) override { gtk_window_set_keep_above(window(label), above); }
  void close_window(std::string_view label) override { gtk_window_close(window(label)); }
  void destroy_window(std::string_view label) override { gtk_widget_destroy(GTK_WIDGET(window(label))); }

  void emit_event(std::string event, json payload) override { app_.emit_all(std::move(event), std::move(payload)); }
  // The lookup happens on the main loop when the task runs. A window destroyed before then gets
  // nothing. The strings and payload are moved into the task so they outlive this call.
  void emit_event_to(std::string target, std::string event, json payload) override {
    app_.run_on_main([&app = app_, target = std::move(target), event = std::move(event), payload = std::move(payload)] {
      if (Window* w = app.find_window(target)) app.emit_to(*w, event, payload);
    });
  }
  // A label that names no window is ignored.
  void listen(std::string_view label, std::string_view event, bool add) override {
    Window* w = app_.find_window(label);
    if (!w) return;
    if (add)
      w->listeners.listen(event);
    else
      w->listeners.unlisten(event);
  }

  // The parent is null when no window has that label.
  void show_message_dialog(std::string_view parent, MessageDialogRequest request, Responder responder) override {
    gtk::show_message_dialog(app_, app_.find_window(parent), request, std::move(responder));
  }
  void show_file_dialog(std::string_view parent, FileDialogRequest request, Responder responder) override {
    gtk::show_file_dialog(app_, app_.find_window(parent), request, std::move(responder));
  }

 private:
  GtkWindow* window(std::string_view label) { return app_.find_window(label)->window; }
  GtkApp& app_;
};

}  // namespace

std::unique_ptr<FrameworkBackend> make_framework_backend(GtkApp& app) { return std::make_unique<GtkFramework>(app); }

}  // namespace kivo::platform::gtk
