/*
 * Carries out framework operations by looking the operation name up in a fixed table of handlers.
 * run_framework_operation wraps the backend, the caller's label, the arguments and the responder
 * in a Call. It then runs the matching handler, which reads its arguments through the lenient
 * readers, asks the backend and answers exactly once. Window operations go through on_window,
 * which resolves the target window and answers "window not found" when it is absent. Dialog
 * operations instead hand the responder to the backend, which answers later.
 */
#include "platform/framework_ops.h"

#include <functional>
#include <unordered_map>

#include "platform/framework_args.h"
#include "platform/framework_calls.h"
#include "platform/window_options_args.h"

namespace kivo::platform {

namespace {

using nlohmann::json;

// Only references, so a Call is valid just for the one handler run that run_framework_operation
// makes. `responder` refers to that function's own copy, which a dialog handler may move out.
struct Call {
  FrameworkBackend& backend;
  std::string_view caller;
  const json& args;
  Responder& responder;

  std::string text(const char* key, std::string fallback = "") const {
    return text_arg(args, key, std::move(fallback));
  }
  bool flag(const char* key, bool fallback) const { return flag_arg(args, key, fallback); }
  // A missing "payload" gives JSON null. A present one is passed on whatever its type.
  json payload() const {
    auto it = args.find("payload");
    return it == args.end() ? json() : *it;
  }
  void answer(const json& value) { responder.respond(InvokeReply::json(value)); }
  void fail(std::string message) { responder.respond(InvokeReply::error(std::move(message))); }
};

using Operation = std::function<void(Call&)>;

// Runs `work` on the window named by "label", by default the calling one, or answers that
// there is none.
Operation on_window(std::function<json(FrameworkBackend&, const std::string&, Call&)> work) {
  // The target defaults to the caller's own label. The error text names the "label" argument as
  // given, so it ends empty when the default was used.
  return [work = std::move(work)](Call& call) {
    std::string label = call.text("label", std::string(call.caller));
    if (!call.backend.has_window(label)) return call.fail("window not found: " + call.text("label"));
    // Whatever `work` returns is the answer, null for operations that only act.
    call.answer(work(call.backend, label, call));
  };
}

// Asks one fact of the window.
template <class Fact>
Operation fact(Fact read) {
  // The facts are asked anew on each call, so the answer reflects the window as it is now.
  return on_window([read](FrameworkBackend& b, const std::string& label, Call&) -> json {
    return read(b.window_facts(label));
  });
}

// Built once, on first use. The string_view keys point at string literals, so they stay valid for
// the program's life, and lookups by string_view need no allocation.
const std::unordered_map<std::string_view, Operation>& operations() {
  static const std::unordered_map<std::string_view, Operation> table{
      {"app:version", [](Call& c) { c.answer(c.backend.context().version); }},
      {"app:name", [](Call& c) { c.answer(c.backend.context().product_name); }},
      {"app:identifier", [](Call& c) { c.answer(c.backend.context().identifier); }},

      {"event:emit",
       [](Call& c) {
         // A missing event name reads as "", and a missing payload as null.
         c.backend.emit_event(c.text("event"), c.payload());
         c.answer(nullptr);
       }},
      {"event:emit_to",
       [](Call& c) {
         c.backend.emit_event_to(c.text("target"), c.text("event"), c.payload());
         c.answer(nullptr);
       }},
      {"event:listen",
       [](Call& c) {
         // Listeners are always registered for the calling window, never for one named in the
         // arguments.
         c.backend.listen(c.caller, c.text("event"), true);
         c.answer(nullptr);
       }},
      {"event:unlisten",
       [](Call& c) {
         c.backend.listen(c.caller, c.text("event"), false);
         c.answer(nullptr);
       }},

      {"dialog:message",
       [](Call& c) { c.backend.show_message_dialog(c.caller, message_dialog_request(c.args), std::move(c.responder)); }},
      {"dialog:open",
       [](Call& c) { c.backend.show_file_dialog(c.caller, file_dialog_request(c.args, false), std::move(c.responder)); }},
      {"dialog:save",
       [](Call& c) { c.backend.show_file_dialog(c.caller, file_dialog_request(c.args, true), std::move(c.responder)); }},

      {"webview:create_webview_window",
       [](Call& c) {
         // `error` carries the backend's reason into the failed answer.
         std::string error;
         if (!c.backend.create_window(window_options_from(c.args), error)) return c.fail(error);
         c.answer(nullptr);
       }},

      {"window:get_all_windows",
       [](Call& c) {
         // An array even when there are no windows.
         json labels = json::array();
         for (auto& label : c.backend.window_labels()) labels.push_back(std::move(label));
         c.answer(labels);
       }},
      {"window:title", fact([](const WindowFacts& f) -> json { return f.title; })},
      {"window:scale_factor", fact([](const WindowFacts& f) -> json { return f.scale_factor; })},
      {"window:inner_size", fact([](const WindowFacts& f) -> json { return {{"width", f.width}, {"height", f.height}}; })},
      {"window:outer_size", fact([](const WindowFacts& f) -> json { return {{"width", f.width}, {"height", f.height}}; })},
      {"window:outer_position", fact([](const WindowFacts& f) -> json { return {{"x", f.x}, {"y", f.y}}; })},
      {"window:inner_position", fact([](const WindowFacts& f) -> json { return {{"x", f.x}, {"y", f.y}}; })},
      {"window:cursor_position", on_window([](FrameworkBackend& b, const std::string& label, Call&) -> json {
         auto [x, y] = b.cursor_position(label);
         return {{"x", x}, {"y", y}};
       })},
      {"window:is_visible", fact([](const WindowFacts& f) -> json { return f.visible; })},
      {"window:is_focused", fact([](const WindowFacts& f) -> json { return f.focused; })},
      {"window:is_maximized", fact([](const WindowFacts& f) -> json { return f.maximized; })},
      {"window:set_title", on_window([](FrameworkBackend& b, const std::string& label, Call& c) -> json {
         // A missing "value" sets an empty title.
         b.set_title(label, c.text("value"));
         return nullptr;
       })},
      {"window:toggle_maximize", on_window([](FrameworkBackend& b, const std::string& label, Call&) -> json {
         b.toggle_maximize(label);
         return nullptr;
       })},
      {"window:set_position", on_window([](FrameworkBackend& b, const std::string& label, Call& c) -> json {
         // Missing coordinates read as 0, and a missing "physical" means logical pixels.
         b.move_window(label, integer_arg(c.args, "x").value_or(0), integer_arg(c.args, "y").value_or(0),
                       c.flag("physical", false));
         return nullptr;
       })},
      {"window:set_size", on_window([](FrameworkBackend& b, const std::string& label, Call& c) -> json {
         // Missing sizes read as 1 by 1.
         b.resize_window(label, integer_arg(c.args, "width").value_or(1), integer_arg(c.args, "height").value_or(1),
                         c.flag("physical", false));
         return nullptr;
       })},
      {"window:set_focus", on_window([](FrameworkBackend& b, const std::string& label, Call&) -> json {
         b.focus_window(label);
         return nullptr;
       })},
      {"window:set_always_on_top", on_window([](FrameworkBackend& b, const std::string& label, Call& c) -> json {
         // A call without "value" keeps the window above.
         b.keep_above(label, c.flag("value", true));
         return nullptr;
       })},
      {"window:close", on_window([](FrameworkBackend& b, const std::string& label, Call&) -> json {
         // The window's page may still refuse, through its close guard.
         b.close_window(label);
         return nullptr;
       })},
      // Answered before the window goes: it may be the caller's own.
      {"window:destroy",
       [](Call& c) {
         std::string label = c.text("label", std::string(c.caller));
         c.answer(nullptr);
         // A label naming no window is ignored, yet the call has already succeeded with null.
         if (c.backend.has_window(label)) c.backend.destroy_window(label);
       }},
  };
  return table;
}

}  // namespace

void run_framework_operation(FrameworkBackend& backend, std::string_view caller, std::string_view operation,
                             const json& args, Responder responder) {
  auto& table = operations();
  auto it = table.find(operation);
  // An operation the capability granted but the table lacks answers, for example,
  // "plugin:window|minimize is not available in Kivo".
  if (it == table.end()) return responder.respond(InvokeReply::error(absent_operation_text(operation)));
  // `responder` lives in this frame for the whole handler run, which Call's reference relies on.
  Call call{backend, caller, args, responder};
  it->second(call);
}

}  // namespace kivo::platform
