#include "sessions/session_commands.h"

#include "platform/args.h"
#include "platform/base/invariant.h"
#include "platform/replies.h"
#include "sessions/hosting.h"
#include "sessions/joining.h"
#include "sessions/session_slot.h"

namespace kivo {

using platform::InvokeReply;

namespace {

// The message body, moved out of the call rather than copied: it may be hundreds of MiB.
// Anything but a string gets the usual argument error.
std::string take_body(platform::CommandCall& call) {
  auto& json = call.body.json;
  if (!call.body.raw && json.is_object()) {
    auto found = json.find("body");
    if (found != json.end() && found->is_string()) return std::move(found->get_ref<std::string&>());
  }
  return required_arg<std::string>(call, "body");
}

}  // namespace

platform::InvokeReply kivos_host(platform::CommandCall& call) {
  if (!call.app) fail_invariant("kivos_host was called without the application");
  auto hosted = host_session(*call.app);
  if (auto* failed = std::get_if<Failure>(&hosted)) return InvokeReply::error(failed->text);
  return InvokeReply::json_text(hosting_info_json(std::get<HostingInfo>(hosted)));
}

platform::InvokeReply kivos_join(platform::CommandCall& call) {
  if (!call.app) fail_invariant("kivos_join was called without the application");
  auto address = required_arg<std::string>(call, "address");
  auto key = required_arg<std::string>(call, "key");
  return reply_u32_result(join_session(*call.app, address, key));
}

platform::InvokeReply kivos_send(platform::CommandCall& call) {
  auto to = optional_arg<std::uint32_t>(call, "to");
  std::string body = take_body(call);
  auto targets = session_targets(to);
  if (!targets) return InvokeReply::error("not in a session");
  // One copy per further target, the last one takes the body itself. A writer that already
  // ended refuses the body; its reader reports the end.
  for (std::size_t i = 0; i < targets->size(); ++i)
    (*targets)[i].send(i + 1 == targets->size() ? std::move(body) : body);
  return InvokeReply::null();
}

platform::InvokeReply kivos_leave(platform::CommandCall&) {
  leave_session();
  return InvokeReply::null();
}

}  // namespace kivo
