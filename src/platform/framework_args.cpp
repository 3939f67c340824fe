/*
 * Reads single values out of a framework call's JSON arguments. Each absent, mistyped or
 * out-of-range value becomes the caller's fallback or nothing, never an exception.
 */
#include "platform/framework_args.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::platform {

using nlohmann::json;

const json& args_object(const json& args) {
  // Static, so the returned reference stays valid after the call.
  static const json empty = json::object();
  return args.is_object() ? args : empty;
}

std::string text_arg(const json& args, const char* key, std::string fallback) {
  // nlohmann's find answers end() on a value that is no object, so no separate type check is
  // needed.
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<int> integer_arg(const json& args, const char* key) {
  using limits = std::numeric_limits<int>;
  auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto n = it->get<std::uint64_t>();
    // For example, 3000000000 is above INT_MAX and answers nothing instead of wrapping to a
    // negative int.
    return n <= std::uint64_t(limits::max()) ? std::optional<int>(int(n)) : std::nullopt;
  }
  if (it->is_number_integer()) {
    auto n = it->get<std::int64_t>();
    return n >= limits::min() && n <= limits::max() ? std::optional<int>(int(n)) : std::nullopt;
  }
  if (!it->is_number_float()) return std::nullopt;
  // Converting a double the int cannot hold is undefined: the range is checked on the double.
  double n = std::trunc(it->get<double>());
  // The test is negated so that NaN, which fails every comparison, is refused too. After trunc,
  // 2.7 reads as 2 and -2.7 as -2.
  if (!(n >= double(limits::min()) && n <= double(limits::max()))) return std::nullopt;
  return static_cast<int>(n);
}

bool flag_arg(const json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::span<const json> list_arg(const json& args, const char* key, std::size_t limit) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return {};
  const auto& entries = it->get_ref<const json::array_t&>();
  // The span points into `args` itself, so it is valid only while that JSON lives unchanged.
  return {entries.data(), std::min(entries.size(), limit)};
}

}  // namespace kivo::platform
