// Checks on path text before it reaches the system.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/command_error.h"

namespace kivo::files {

// The system takes paths as NUL-terminated text: a path holding a NUL byte would silently name a
// different file (everything after the NUL dropped), so it is refused as an invalid argument.
std::optional<Failure> refuse_nul_in_path(std::string_view path);

}  // namespace kivo::files
