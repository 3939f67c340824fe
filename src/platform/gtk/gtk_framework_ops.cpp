// The framework operations that the page's windows use. Each was granted by the capability
// before it gets here; a granted operation that no page code needs answers that it is absent.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "platform/framework_calls.h"
#include "platform/gtk/gtk_app.h"
#include "platform/window_options_args.h"

namespace kivo::platform::gtk {

namespace {

using nlohmann::json;

struct Call {
  GtkApp& app;
  Window* caller;
  const json& args;
  Responder& responder;

  std::string text(const char* key, std::string fallback = "") const {
    return text_arg(args, key, std::move(fallback));
  }
  std::optional<int> integer(const char* key) const { return integer_arg(args, key); }
  bool flag(const char* key, bool fallback) const { return flag_arg(args, key, fallback); }
  // The window named by "label", by default the calling one.
  Window* target() const {
    std::string label = text("label", caller ? caller->label : "");
    return app.find_window(label);
  }
  void answer(const json& value) { responder.respond(InvokeReply::json(value)); }
  void fail(std::string message) { responder.respond(InvokeReply::error(std::move(message))); }
};

using Operation = std::function<void(Call&)>;

// Runs `work` on the target window, or answers that there is none.
Operation on_window(std::function<json(Window&, Call&)> work) {
  return [work = std::move(work)](Call& call) {
    Window* window = call.target();
    if (!window) return call.fail("window not found: " + call.text("label"));
    call.answer(work(*window, call));
  };
}

int floor_div(int value, int by) {
  return value / by - (value % by < 0 ? 1 : 0);
}

json size_of(GtkWindow* w) {
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  return {{"width", width * scale}, {"height", height * scale}};
}

const std::unordered_map<std::string, Operation>& operations() {
  static const std::unordered_map<std::string, Operation> table{
      {"app:version", [](Call& c) { c.answer(c.app.context().version); }},
      {"app:name", [](Call& c) { c.answer(c.app.context().product_name); }},
      {"app:identifier", [](Call& c) { c.answer(c.app.context().identifier); }},

      {"event:emit",
       [](Call& c) {
         c.app.emit_all(c.text("event"), c.args.value("payload", json()));
         c.answer(nullptr);
       }},
      {"event:emit_to",
       [](Call& c) {
         std::string event = c.text("event");
         json payload = c.args.value("payload", json());
         std::string target = c.text("target");
         c.app.run_on_main([&app = c.app, event, payload, target] {
           if (Window* w = app.find_window(target)) app.emit_to(*w, event, payload);
         });
         c.answer(nullptr);
       }},
      {"event:listen",
       [](Call& c) {
         if (c.caller) c.caller->listeners.listen(c.text("event"));
         c.answer(nullptr);
       }},
      {"event:unlisten",
       [](Call& c) {
         if (c.caller) c.caller->listeners.unlisten(c.text("event"));
         c.answer(nullptr);
       }},

      {"dialog:message", [](Call& c) { show_message_dialog(c.app, c.caller, c.args, std::move(c.responder)); }},
      {"dialog:open", [](Call& c) { show_file_dialog(c.app, c.caller, false, c.args, std::move(c.responder)); }},
      {"dialog:save", [](Call& c) { show_file_dialog(c.app, c.caller, true, c.args, std::move(c.responder)); }},

      {"webview:create_webview_window",
       [](Call& c) {
         std::string error;
         if (!c.app.create_window(window_options_from(c.args), error)) return c.fail(error);
         c.answer(nullptr);
       }},

      {"window:get_all_windows",
       [](Call& c) {
         json labels = json::array();
         for (const auto& [label, w] : c.app.windows()) labels.push_back(label);
         c.answer(labels);
       }},
      {"window:title", on_window([](Window& w, Call&) -> json { return gtk_window_get_title(w.window) ?: ""; })},
      {"window:set_title", on_window([](Window& w, Call& c) -> json {
         gtk_window_set_title(w.window, c.text("value").c_str());
         return nullptr;
       })},
      {"window:scale_factor",
       on_window([](Window& w, Call&) -> json { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); })},
      {"window:inner_size", on_window([](Window& w, Call&) -> json { return size_of(w.window); })},
      {"window:outer_size", on_window([](Window& w, Call&) -> json { return size_of(w.window); })},
      {"window:outer_position", on_window([](Window& w, Call&) -> json {
         int x = 0, y = 0;
         gtk_window_get_position(w.window, &x, &y);
         return {{"x", x}, {"y", y}};
       })},
      {"window:inner_position", on_window([](Window& w, Call&) -> json {
         int x = 0, y = 0;
         gtk_window_get_position(w.window, &x, &y);
         return {{"x", x}, {"y", y}};
       })},
      // The pointer on the desktop, in physical pixels, as set_position takes them.
      {"window:cursor_position", on_window([](Window& w, Call&) -> json {
         GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w.window))));
         int x = 0, y = 0;
         gdk_device_get_position(pointer, nullptr, &x, &y);
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
         return {{"x", x * scale}, {"y", y * scale}};
       })},
      {"window:is_visible",
       on_window([](Window& w, Call&) -> json { return bool(gtk_widget_get_visible(GTK_WIDGET(w.window))); })},
      {"window:is_focused",
       on_window([](Window& w, Call&) -> json { return bool(gtk_window_is_active(w.window)); })},
      {"window:is_maximized",
       on_window([](Window& w, Call&) -> json { return bool(gtk_window_is_maximized(w.window)); })},
      {"window:toggle_maximize", on_window([](Window& w, Call&) -> json {
         if (gtk_window_is_maximized(w.window))
           gtk_window_unmaximize(w.window);
         else
           gtk_window_maximize(w.window);
         return nullptr;
       })},
      // In logical pixels, or in physical ones when the page says "physical".
      {"window:set_position", on_window([](Window& w, Call& c) -> json {
         const int scale = c.flag("physical", false) ? gtk_widget_get_scale_factor(GTK_WIDGET(w.window)) : 1;
         gtk_window_move(w.window, floor_div(c.integer("x").value_or(0), scale),
                         floor_div(c.integer("y").value_or(0), scale));
         return nullptr;
       })},
      {"window:set_size", on_window([](Window& w, Call& c) -> json {
         const int scale = c.flag("physical", false) ? gtk_widget_get_scale_factor(GTK_WIDGET(w.window)) : 1;
         // Rounded up, so that a physical size is covered whole.
         const int width = std::max(1, (c.integer("width").value_or(1) + scale - 1) / scale);
         const int height = std::max(1, (c.integer("height").value_or(1) + scale - 1) / scale);
         gtk_window_resize(w.window, width, height);
         return nullptr;
       })},
      {"window:set_focus", on_window([](Window& w, Call&) -> json {
         gtk_window_present(w.window);
         return nullptr;
       })},
      {"window:set_always_on_top", on_window([](Window& w, Call& c) -> json {
         gtk_window_set_keep_above(w.window, c.flag("value", true));
         return nullptr;
       })},
      // close asks the window's page first (its close guard); destroy does not.
      {"window:close", on_window([](Window& w, Call&) -> json {
         gtk_window_close(w.window);
         return nullptr;
       })},
      {"window:destroy",
       [](Call& c) {
         Window* w = c.target();
         c.answer(nullptr);
         if (w) gtk_widget_destroy(GTK_WIDGET(w->window));
       }},
  };
  return table;
}

}  // namespace

void handle_framework_call(GtkApp& app, Window* caller, std::string_view operation, const json& args,
                           Responder responder) {
  auto& table = operations();
  auto it = table.find(std::string(operation));
  if (it == table.end()) return responder.respond(InvokeReply::error(absent_operation_text(operation)));
  Call call{app, caller, args, responder};
  it->second(call);
}

}  // namespace kivo::platform::gtk
