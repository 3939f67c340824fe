// Reading the argument object of a framework call ("plugin:<area>|<operation>"). These calls
// are lenient where the program's own commands are strict: a missing or mistyped value takes
// the operation's default instead of failing the call.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace kivo::platform {

// The call's arguments as an object: a body that is not one reads as an empty object.
const nlohmann::json& args_object(const nlohmann::json& args);

// The string under `key`; `fallback` when absent or not a string (or `args` is no object).
std::string text_arg(const nlohmann::json& args, const char* key, std::string fallback = "");

// The number under `key`, its fraction dropped; nothing when absent, not a number, or beyond
// what an int holds.
std::optional<int> integer_arg(const nlohmann::json& args, const char* key);

// The boolean under `key`; `fallback` when absent or not a boolean.
bool flag_arg(const nlohmann::json& args, const char* key, bool fallback);

// The first `limit` entries of the list under `key`; none when absent or not a list. A page's
// list is only ever a few entries long, and each entry costs the main thread.
std::span<const nlohmann::json> list_arg(const nlohmann::json& args, const char* key, std::size_t limit);

}  // namespace kivo::platform
