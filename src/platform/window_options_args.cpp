/*
 * Fills WindowOptions from the page's JSON arguments, one key per field, each read through the
 * shared argument readers with the default of a new window.
 */
#include "platform/window_options_args.h"

#include "platform/framework_args.h"

namespace kivo::platform {

WindowOptions window_options_from(const nlohmann::json& args) {
  WindowOptions o;
  o.label = text_arg(args, "label");
  o.url = text_arg(args, "url", "index.html");
  o.title = text_arg(args, "title", "Kivo");
  o.width = integer_arg(args, "width").value_or(800);
  o.height = integer_arg(args, "height").value_or(600);
  // x and y keep no default, so an absent value leaves the placing to the system.
  o.x = integer_arg(args, "x");
  o.y = integer_arg(args, "y");
  o.maximized = flag_arg(args, "maximized", false);
  o.decorations = flag_arg(args, "decorations", true);
  o.shadow = flag_arg(args, "shadow", true);
  o.transparent = flag_arg(args, "transparent", false);
  // The page's keys are camelCase, unlike the fields they fill.
  o.always_on_top = flag_arg(args, "alwaysOnTop", false);
  o.skip_taskbar = flag_arg(args, "skipTaskbar", false);
  o.resizable = flag_arg(args, "resizable", true);
  o.focus = flag_arg(args, "focus", true);
  o.visible = flag_arg(args, "visible", true);
  return o;
}

}  // namespace kivo::platform
