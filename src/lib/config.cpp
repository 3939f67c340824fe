/*
 * Builds the application context the framework starts with. The context holds fixed identity
 * strings, one main window at 1280 by 800 set to open maximized, the page files the caller passes,
 * the window icon bytes, and the framework operations the page may call. page_capability builds
 * that last set as "area:operation" strings granted to three window labels. generate_context puts
 * the pieces together and returns the context by value.
 */
#include "lib/config.h"

#include <initializer_list>
#include <string>

namespace kivo {

namespace {

// The framework operations granted to the page's windows, by area.
platform::Capability page_capability() {
  platform::Capability cap;
  // Only "main" is declared as a window in generate_context; "picker" and "player" get the same
  // grants under their labels.
  cap.windows = {"main", "picker", "player"};
  // Each operation is joined to its area with a colon, so grant("event", {"emit"}) inserts
  // "event:emit".
  auto grant = [&](const std::string& area, std::initializer_list<const char*> ops) {
    for (const char* op : ops) cap.operations.insert(area + ":" + op);
  };
  grant("app", {"version", "name", "framework_version", "identifier", "bundle_type",
                "register_listener", "remove_listener", "supports_multiple_windows"});
  grant("event", {"emit", "emit_to", "listen", "unlisten"});
  grant("dialog", {"message", "open", "save"});
  grant("window", {"title", "theme", "scale_factor", "inner_position", "outer_position",
                   "inner_size", "outer_size", "is_focused", "is_visible", "is_maximized",
                   "is_minimized", "is_fullscreen", "is_decorated", "is_resizable",
                   "is_closable", "is_maximizable", "is_minimizable", "is_enabled",
                   "is_always_on_top", "cursor_position", "current_monitor", "primary_monitor",
                   "available_monitors", "monitor_from_point", "get_all_windows",
                   "activity_name", "scene_identifier", "toggle_maximize", "close", "destroy",
                   "set_always_on_top", "set_position", "set_size", "set_title", "set_focus"});
  grant("webview", {"create_webview_window", "get_all_webviews", "webview_position",
                    "webview_size", "internal_toggle_devtools"});
  grant("image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant("menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled",
                 "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                 "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                 "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                 "set_text", "text"});
  grant("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                 "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                 "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  grant("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                 "resolve", "resolve_directory"});
  // The resources area grants close alone.
  grant("resources", {"close"});
  return cap;
}

}  // namespace

platform::AppContext generate_context(const platform::EmbeddedFiles& files) {
  platform::AppContext context;
  context.product_name = kProductName;
  context.version = kVersion;
  context.description = "Kivo 2D animation";
  context.identifier = kIdentifier;

  platform::WindowOptions main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Kivo";
  main.width = 1280;
  main.height = 800;
  main.maximized = true;
  context.windows.push_back(main);

  // The assets come from the argument, not from embedded_files(), so the caller chooses them: the
  // call-table fuzzer passes an empty set.
  context.assets = files;
  auto icon = window_icon_rgba();
  // assign copies the span's bytes into the context's own icon_rgba; an empty span leaves it
  // empty.
  context.icon_rgba.assign(icon.begin(), icon.end());
  // The capability is built fresh on each call, and no state is shared between calls.
  context.capability = page_capability();
  return context;
}

}  // namespace kivo
