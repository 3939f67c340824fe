#include "platform/framework_args.h"

namespace kivo::platform {

using nlohmann::json;

const json& args_object(const json& args) {
  static const json empty = json::object();
  return args.is_object() ? args : empty;
}

std::string text_arg(const json& args, const char* key, std::string fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<int> integer_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return static_cast<int>(it->get<double>());
}

bool flag_arg(const json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace kivo::platform
