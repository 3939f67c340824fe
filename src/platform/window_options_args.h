// The options of a window the page asks for (webview:create_webview_window).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/framework.h"

namespace kivo::platform {

// Reads the page's window options; what is missing or mistyped takes the default of a new
// window: "index.html", titled "Kivo", 800 x 600, placed by the system, decorated, with a shadow,
// resizable, focused and visible, neither maximized, transparent, always on top nor kept off the
// taskbar.
WindowOptions window_options_from(const nlohmann::json& args);

}  // namespace kivo::platform
