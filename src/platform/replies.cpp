/*
 * Builds the page's answers from command results: success values become JSON text, and failures
 * become error replies carrying the failure's text.
 */
#include "platform/replies.h"

namespace kivo {

using platform::InvokeReply;

InvokeReply reply_u32_result(const Result<std::uint32_t>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return InvokeReply::error(failure->text);
  // to_string already gives bare decimal digits, which are valid JSON as they stand: 42 answers as
  // 42.
  return InvokeReply::json_text(std::to_string(std::get<std::uint32_t>(result)));
}

InvokeReply reply_string_result(const Result<std::string>& result) {
  if (auto* failure = std::get_if<Failure>(&result)) return InvokeReply::error(failure->text);
  return InvokeReply::json(nlohmann::json(std::get<std::string>(result)));
}

platform::RawBytes answer_room(const platform::CommandCall& call, std::size_t size) {
  if (call.answer_room)
    if (std::optional<platform::RawBytes> lent = call.answer_room(size)) return std::move(*lent);
  // Reached when no lender is offered or it refuses; the vector comes zero-filled.
  return platform::Bytes(size);
}

InvokeReply not_built(platform::CommandCall& call) {
  return InvokeReply::error(call.name + " is not built yet");
}

}  // namespace kivo
