// Reading a command's argument: named keys of the page's JSON object, or its raw bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo {

using platform::Bytes;
using platform::CommandCall;

// The value of a key, or a CommandError with the argument error text. `read` turns the JSON
// value into the wanted type or answers why it cannot (the mismatch description).
template <class T>
T required_arg(const CommandCall& call, std::string_view key);

// Nothing when the key is absent or null.
template <class T>
std::optional<T> optional_arg(const CommandCall& call, std::string_view key);

// The raw body, moved out of the call (copied when it was lent out of shared memory); a JSON
// body is refused with "<command> expects raw bytes".
Bytes take_raw_body(CommandCall& call);

// The raw body as it lies, moved out of the call, for a command that keeps it past its answer
// (see RawBytes::hold_past_answer); refused as above.
platform::RawBytes keep_raw_body(CommandCall& call);

// The raw body where it lies, for a command that only reads it, refused as above. The page may
// still be writing into a lent buffer: read what matters once, never trust a second look.
std::span<const std::uint8_t> raw_body(const CommandCall& call);

// "invalid args `<key>` for command `<command>`: <reason>"
std::string arg_error_text(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace kivo
