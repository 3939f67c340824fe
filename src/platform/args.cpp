/*
 * Reads a command's named arguments and raw body out of a CommandCall. lookup finds a key in the
 * JSON object body, read<T> turns the value into T or throws std::invalid_argument describing the
 * mismatch, and read_checked rewraps that as a CommandError carrying arg_error_text. required_arg
 * throws when the key is absent, while optional_arg answers nothing for an absent or null key. The
 * raw-body accessors refuse a JSON body. Because the templates are defined here, only the types
 * instantiated at the end can be used by callers.
 */
#include "platform/args.h"

#include <limits>

namespace kivo {

namespace {

using nlohmann::json;

// Names the JSON kind and, for scalars, adds its dumped text: 5 gives "integer `5`" and "hi" gives
// "string \"hi\"", since dump keeps the quotes. Sequences and maps are named without their
// contents.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// wrong_value separates a right kind out of range from a wrong kind: -1 for u32 gives "invalid
// value: integer `-1`, expected u32", while 1.5 gives "invalid type: floating point `1.5`,
// expected u32".
[[noreturn]] void mismatch(const json& value, const char* expected, bool wrong_value = false) {
  throw std::invalid_argument(std::string(wrong_value ? "invalid value: " : "invalid type: ") +
                              describe(value) + ", expected " + expected);
}

template <class T>
T read(const json& value);

template <>
std::string read<std::string>(const json& value) {
  if (!value.is_string()) mismatch(value, "a string");
  return value.get<std::string>();
}

template <>
bool read<bool>(const json& value) {
  if (!value.is_boolean()) mismatch(value, "a boolean");
  return value.get<bool>();
}

template <>
std::uint32_t read<std::uint32_t>(const json& value) {
  // The unsigned case comes first because nlohmann's is_number_integer is also true for unsigned
  // values. Reading 2^63 through int64 below would wrap, so it is checked here: 4294967296 is
  // above the u32 maximum and is refused as an invalid value.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    mismatch(value, "u32", true);
  }
  // Only signed-stored values reach this point, which in practice means negatives. n >= 0 still
  // guards the range, so -1 is refused as an invalid value and not cast to 4294967295.
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= std::int64_t(std::numeric_limits<std::uint32_t>::max())) return static_cast<std::uint32_t>(n);
    mismatch(value, "u32", true);
  }
  mismatch(value, "u32");
}

template <>
std::int32_t read<std::int32_t>(const json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    auto n = value.get<std::int64_t>();
    // An unsigned value above the int64 maximum would already have wrapped in n, so it is refused
    // before the range test. 3000000000 fits in int64 but fails the i32 range below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      mismatch(value, "i32", true);
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(n);
    mismatch(value, "i32", true);
  }
  mismatch(value, "i32");
}

template <>
double read<double>(const json& value) {
  // Any JSON number is accepted, integers included, so 3 reads as 3.0.
  if (!value.is_number()) mismatch(value, "f64");
  return value.get<double>();
}

template <>
json read<json>(const json& value) {
  // Passed through unchanged. A required key holding null therefore answers a null json, because
  // only optional_arg filters nulls out.
  return value;
}

// The value under `key`, or nullptr when absent; throws the argument error for a raw body.
const json* lookup(const CommandCall& call, std::string_view key) {
  // A raw body is refused even for an optional key, so optional_arg on a bytes payload throws
  // instead of answering nothing.
  if (call.body.raw)
    throw CommandError(arg_error_text(
        call.name, key,
        "command " + call.name + " expected a value for key " + std::string(key) +
            " but the IPC call used a bytes payload"));
  const json& body = call.body.json;
  // A body that is not an object has no keys, so every required key is reported as missing.
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

template <class T>
T read_checked(const CommandCall& call, std::string_view key, const json& value) {
  // Only std::invalid_argument from read is rewrapped with the key and command; any other
  // exception passes through unchanged.
  try {
    return read<T>(value);
  } catch (const std::invalid_argument& e) {
    throw CommandError(arg_error_text(call.name, key, e.what()));
  }
}

}  // namespace

std::string arg_error_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

template <class T>
T required_arg(const CommandCall& call, std::string_view key) {
  const json* value = lookup(call, key);
  // For key "n" of command "run" this gives "invalid args `n` for command `run`: command run
  // missing required key n".
  if (!value)
    throw CommandError(arg_error_text(
        call.name, key, "command " + call.name + " missing required key " + std::string(key)));
  return read_checked<T>(call, key, *value);
}

template <class T>
std::optional<T> optional_arg(const CommandCall& call, std::string_view key) {
  const json* value = lookup(call, key);
  // A null value counts as absent, so {"n": null} answers nothing instead of a type error.
  if (!value || value->is_null()) return std::nullopt;
  return read_checked<T>(call, key, *value);
}

Bytes take_raw_body(CommandCall& call) {
  if (!call.body.raw) throw CommandError(call.name + " expects raw bytes");
  return std::move(call.body.bytes).take();
}

platform::RawBytes keep_raw_body(CommandCall& call) {
  if (!call.body.raw) throw CommandError(call.name + " expects raw bytes");
  return std::move(call.body.bytes);
}

std::span<const std::uint8_t> raw_body(const CommandCall& call) {
  if (!call.body.raw) throw CommandError(call.name + " expects raw bytes");
  return call.body.bytes.view();
}

// These instantiations are the only argument types callers can link against; a new type needs its
// own read specialization and a line here.
template std::string required_arg<std::string>(const CommandCall&, std::string_view);
template bool required_arg<bool>(const CommandCall&, std::string_view);
template std::uint32_t required_arg<std::uint32_t>(const CommandCall&, std::string_view);
template std::int32_t required_arg<std::int32_t>(const CommandCall&, std::string_view);
template double required_arg<double>(const CommandCall&, std::string_view);
template nlohmann::json required_arg<nlohmann::json>(const CommandCall&, std::string_view);
template std::optional<std::string> optional_arg<std::string>(const CommandCall&, std::string_view);
template std::optional<bool> optional_arg<bool>(const CommandCall&, std::string_view);
template std::optional<std::uint32_t> optional_arg<std::uint32_t>(const CommandCall&, std::string_view);
template std::optional<std::int32_t> optional_arg<std::int32_t>(const CommandCall&, std::string_view);
template std::optional<double> optional_arg<double>(const CommandCall&, std::string_view);
template std::optional<nlohmann::json> optional_arg<nlohmann::json>(const CommandCall&, std::string_view);

}  // namespace kivo
