// The errno behind GLib's failure to start a child, so a start failure reads like every other
// system failure.
#pragma once

#include <optional>

#include <glib.h>

namespace kivo::platform {

// Nothing for an error that is no spawn error or has no errno of its own.
std::optional<int> spawn_errno(const GError* error);

}  // namespace kivo::platform
