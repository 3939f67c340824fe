#include "platform/page_calls.h"

#include "platform/framework_args.h"
#include "platform/framework_calls.h"
#include "platform/framework_ops.h"

namespace kivo::platform {

namespace {

// Whether the brackets of `bytes` (outside strings) nest at most `limit` deep; it says nothing
// of whether the text is JSON otherwise.
bool nests_within(std::span<const std::uint8_t> bytes, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (std::uint8_t c : bytes) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

nlohmann::json parse_call_body(std::span<const std::uint8_t> bytes) {
  if (!nests_within(bytes, kMaxJsonDepth)) return nullptr;
  nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  return value.is_discarded() ? nlohmann::json() : value;
}

void route_page_call(FrameworkBackend& framework, AppHandle& app, const CommandHandler& commands, PageCall call,
                     Responder responder) {
  if (auto operation = framework_operation(call.name)) {
    if (auto refusal = refuse_framework_call(framework.context().capability, call.window_label, call.name, *operation))
      return responder.respond(InvokeReply::error(std::move(*refusal)));
    // A raw body carries no arguments: it reads as an empty object, like any body that is none.
    const nlohmann::json args = call.raw ? nlohmann::json() : parse_call_body(call.body.view());
    return run_framework_operation(framework, call.window_label, *operation, args_object(args), std::move(responder));
  }

  CommandBody body;
  body.raw = call.raw;
  if (call.raw)
    body.bytes = std::move(call.body);
  else
    body.json = parse_call_body(call.body.view());
  CommandCall command{std::move(call.name), std::move(body), std::move(call.window_label), &app, std::move(responder),
                      std::move(call.answer_room)};
  if (!commands || !commands(command))
    command.responder.respond(InvokeReply::error("Command " + command.name + " not found"));
}

}  // namespace kivo::platform
