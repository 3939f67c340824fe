// What the framework's page operations ask of the toolkit and the web engine. Each platform's
// backend carries it out; the operations' names, their argument reading and their answers are
// engine-neutral (framework_ops.h). Windows are named by label; every call is on the main thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge.h"
#include "platform/dialog_args.h"
#include "platform/framework.h"

namespace kivo::platform {

// What the page may ask about a window. Sizes and positions are in physical pixels.
struct WindowFacts {
  std::string title;
  int scale_factor = 1;
  int width = 0, height = 0;
  int x = 0, y = 0;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
};

class FrameworkBackend {
 public:
  virtual ~FrameworkBackend() = default;

  virtual const AppContext& context() const = 0;

  virtual bool has_window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  // False, with the reason in `error`, when the window cannot be made.
  virtual bool create_window(const WindowOptions& options, std::string& error) = 0;

  // These name a window that exists.
  virtual WindowFacts window_facts(std::string_view label) = 0;
  // The pointer on the desktop, in physical pixels (as move_window takes them with `physical`),
  // asked through the window's display.
  virtual std::pair<int, int> cursor_position(std::string_view label) = 0;
  virtual void set_title(std::string_view label, const std::string& title) = 0;
  // In logical pixels, or physical ones when `physical`.
  virtual void move_window(std::string_view label, int x, int y, bool physical) = 0;
  virtual void resize_window(std::string_view label, int width, int height, bool physical) = 0;
  virtual void toggle_maximize(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  virtual void keep_above(std::string_view label, bool above) = 0;
  // Asks the window's page first (its close guard).
  virtual void close_window(std::string_view label) = 0;
  virtual void destroy_window(std::string_view label) = 0;

  // Events for the windows that listen to them; `emit_event_to` delivers later, from the loop.
  virtual void emit_event(std::string event, nlohmann::json payload) = 0;
  virtual void emit_event_to(std::string target, std::string event, nlohmann::json payload) = 0;
  // One listener more (or fewer) of the window labelled `window`, which may be gone already.
  virtual void listen(std::string_view window, std::string_view event, bool add) = 0;

  // Shown without blocking the loop; the responder answers when the user has chosen.
  virtual void show_message_dialog(std::string_view parent, MessageDialogRequest request, Responder responder) = 0;
  virtual void show_file_dialog(std::string_view parent, FileDialogRequest request, Responder responder) = 0;
};

}  // namespace kivo::platform
