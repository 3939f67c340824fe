/*
 * Maps a page call name to the capability's operation name and back, and builds the two error
 * texts a framework call can answer with.
 */
#include "platform/framework_calls.h"

#include <algorithm>

namespace kivo::platform {

namespace {

constexpr std::string_view kPrefix = "plugin:";

}  // namespace

std::optional<std::string> framework_operation(std::string_view call_name) {
  if (!call_name.starts_with(kPrefix)) return std::nullopt;
  std::string operation(call_name.substr(kPrefix.size()));
  // Every bar becomes a colon, so "plugin:window|set_title" gives "window:set_title".
  std::replace(operation.begin(), operation.end(), '|', ':');
  return operation;
}

std::optional<std::string> refuse_framework_call(const Capability& capability, std::string_view window_label,
                                                 std::string_view call_name, std::string_view operation) {
  // Window and operation are checked against separate sets, so any listed window may make any
  // listed operation.
  if (capability.allows(window_label, operation)) return std::nullopt;
  std::string text(call_name);
  text += " is not allowed for window `";
  text += window_label;
  text += '`';
  return text;
}

std::string absent_operation_text(std::string_view operation) {
  std::string name(operation);
  // The reverse mapping: "window:minimize" gives "plugin:window|minimize is not available in
  // Kivo".
  std::replace(name.begin(), name.end(), ':', '|');
  return std::string(kPrefix) + name + " is not available in Kivo";
}

}  // namespace kivo::platform
