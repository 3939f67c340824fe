#include "sessions/session_commands.h"

#include "lib/args.h"
#include "lib/invariant.h"
#include "lib/replies.h"
#include "sessions/hosting.h"
#include "sessions/joining.h"
#include "sessions/session_slot.h"

namespace kivo {

using platform::InvokeReply;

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
  auto joined = join_session(*call.app, address, key);
  if (auto* failed = std::get_if<Failure>(&joined)) return reply_u32_result(*failed);
  return reply_u32_result(std::get<PeerId>(joined));
}

platform::InvokeReply kivos_send(platform::CommandCall& call) {
  auto to = optional_arg<std::uint32_t>(call, "to");
  auto body = required_arg<std::string>(call, "body");
  auto targets = session_targets(to);
  if (!targets) return InvokeReply::error("not in a session");
  // A writer that already ended refuses the body; its reader reports the end.
  for (const Peer& peer : *targets) peer.send(body);
  return InvokeReply::null();
}

platform::InvokeReply kivos_leave(platform::CommandCall&) {
  leave_session();
  return InvokeReply::null();
}

}  // namespace kivo
