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

// Room for a raw answer of `size` bytes, to be filled and answered with InvokeReply::raw: lent
// out of the caller's shared buffer when the call offers it, else a vector of its own.
platform::RawBytes answer_room(const platform::CommandCall& call, std::size_t size);

// The answer of a command that this build does not have yet.
platform::InvokeReply not_built(platform::CommandCall& call);

}  // namespace kivo
