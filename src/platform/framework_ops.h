// The framework operations that the page's windows use, by the capability's name
// ("<area>:<operation>"). Each reads its arguments leniently, through the framework's checked
// readers, and asks the backend; a granted operation that no page code needs answers that it is
// absent.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bridge.h"
#include "platform/framework_backend.h"

namespace kivo::platform {

// After the capability check. `caller` is the calling window's label; `args` is an object.
void run_framework_operation(FrameworkBackend& backend, std::string_view caller, std::string_view operation,
                             const nlohmann::json& args, Responder responder);

}  // namespace kivo::platform
