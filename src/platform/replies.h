// Turning a command's result into the answer the page receives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo {

// A number becomes its decimal JSON text; an error text becomes an error.
platform::InvokeReply reply_u32_result(const Result<std::uint32_t>& result);

// A text becomes a JSON string (quote, backslash and control characters escaped, everything
// else as UTF-8); an error text becomes an error.
platform::InvokeReply reply_string_result(const Result<std::string>& result);

// The answer of a command that this build does not have yet.
platform::InvokeReply not_built(platform::CommandCall& call);

}  // namespace kivo
