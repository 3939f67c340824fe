/*
 * Command handlers that run the recorder held in the app's state and turn each result into a
 * reply: the sample rate on start, and on stop an error, null for an empty take, or the file's
 * path.
 */
#include "record/record_commands.h"

#include "platform/replies.h"
#include "platform/framework.h"
#include "record/recording.h"

namespace kivo {

using platform::InvokeReply;

InvokeReply start_record(platform::CommandCall& call) {
  return reply_u32_result(start_recording(call.app->state<Recorder>()));
}

InvokeReply stop_record(platform::CommandCall& call) {
  auto stopped = stop_recording(call.app->state<Recorder>());
  if (auto* failure = std::get_if<Failure>(&stopped)) return InvokeReply::error(failure->text);
  const auto& path = std::get<std::optional<std::string>>(stopped);
  if (!path) return InvokeReply::null();
  return reply_string_result(*path);
}

}  // namespace kivo
