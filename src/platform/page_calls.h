// One page call as the backend's transport received it, taken to the framework operation or the
// program's command that it names: the engine-neutral half of the page bridge, the same for every
// backend and for the tests that stand in for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge.h"
#include "platform/framework.h"
#include "platform/framework_backend.h"

namespace kivo::platform {

// JSON nested deeper than this is no argument of any call: it would only cost the stack of every
// copy and every writer that walks it.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The body's JSON value; null when it is not one, or nests deeper than kMaxJsonDepth.
nlohmann::json parse_call_body(std::span<const std::uint8_t> bytes);

struct PageCall {
  std::string name;          // as the page wrote it, unescaped
  std::string window_label;  // the calling window's; empty for a view of no window
  bool raw = false;          // a byte body rather than JSON text
  RawBytes body;
  AnswerRoom answer_room;    // handed on to a command
};

// Answers the call through `responder` (now, or later from any thread): a framework call after
// the capability of the calling window, any other name through `commands`, or "Command <name> not
// found".
void route_page_call(FrameworkBackend& framework, AppHandle& app, const CommandHandler& commands, PageCall call,
                     Responder responder);

}  // namespace kivo::platform
