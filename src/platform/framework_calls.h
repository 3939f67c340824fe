// The page's framework calls by name: "plugin:<area>|<operation>", which the capability of the
// calling window must grant before any backend sees them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/framework.h"

namespace kivo::platform {

// "plugin:<area>|<operation>" as the capability writes it, "<area>:<operation>"; nothing for
// a name that is no framework call (one of the program's own commands).
std::optional<std::string> framework_operation(std::string_view call_name);

// Nothing when `capability` lets the window labelled `window_label` (empty for a view that is
// none of the windows) make the call; else the error the call answers,
// "<call name> is not allowed for window `<label>`".
std::optional<std::string> refuse_framework_call(const Capability& capability, std::string_view window_label,
                                                 std::string_view call_name, std::string_view operation);

// The answer to a granted operation that no backend carries out, naming it as the page called
// it: "plugin:<area>|<operation> is not available in Kivo".
std::string absent_operation_text(std::string_view operation);

}  // namespace kivo::platform
