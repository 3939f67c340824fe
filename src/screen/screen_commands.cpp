/*
 * Handles the screen copy commands: screen_grab copies the screen into the process-wide slot,
 * screen_patch reads a square of colours around a point from whatever copy the slot holds, and
 * screen_drop empties the slot. A failed grab returns before store_grab, so the previous copy
 * stays in place.
 */
#include "screen/screen_commands.h"

#include "platform/args.h"
#include "screen/screen_grab.h"
#include "screen/screen_patch.h"

namespace kivo {

using platform::InvokeReply;

InvokeReply screen_grab(platform::CommandCall&) {
  // The copy is made outside the slot's lock; only a finished copy replaces the one before.
  ScreenGrab grab;
  std::string error;
  if (!platform::copy_screen(grab, error)) return InvokeReply::error(error);
  // The reply is built before `grab` is moved into the slot.
  nlohmann::ordered_json info{{"x", grab.x}, {"y", grab.y}, {"width", grab.width}, {"height", grab.height}};
  store_grab(std::move(grab));
  return InvokeReply::json_text(info.dump());
}

InvokeReply screen_patch(platform::CommandCall& call) {
  const auto x = required_arg<std::int32_t>(call, "x");
  const auto y = required_arg<std::int32_t>(call, "y");
  const auto radius = required_arg<std::int32_t>(call, "radius");
  // A shared copy, so a grab or drop while the patch is built does not free the pixels being read.
  auto grab = current_grab();
  if (!grab || radius < 0) return InvokeReply::json_text("[]");
  if (auto refusal = refuse_patch_radius(*grab, radius)) throw CommandError(arg_error_text(call.name, "radius", *refusal));
  return InvokeReply::json_text(patch_json_around(*grab, x, y, radius));
}

InvokeReply screen_drop(platform::CommandCall&) {
  drop_grab();
  return InvokeReply::null();
}

}  // namespace kivo
