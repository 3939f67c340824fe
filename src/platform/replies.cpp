#include "platform/replies.h"

namespace kivo {

using platform::InvokeReply;

InvokeReply reply_u32_result(const Result<std::uint32_t>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return InvokeReply::error(failure->text);
  return InvokeReply::json_text(std::to_string(std::get<std::uint32_t>(result)));
}

InvokeReply reply_string_result(const Result<std::string>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return InvokeReply::error(failure->text);
  return InvokeReply::json(nlohmann::json(std::get<std::string>(result)));
}

InvokeReply not_built(platform::CommandCall& call) {
  return InvokeReply::error(call.name + " is not built yet");
}

}  // namespace kivo
