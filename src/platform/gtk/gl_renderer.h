// The name of the GL renderer that this machine's EGL gives (as the web engine's processes
// get theirs), or "" when none answers.
#pragma once

#include <string>

namespace kivo::platform::gtk {

std::string gl_renderer_name();

}  // namespace kivo::platform::gtk
