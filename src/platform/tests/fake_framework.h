// A framework backend without a toolkit: windows are labels with the facts the page set, events
// and dialogs are recorded, and every dialog is cancelled at once. The tests of the portable
// operations and the call-table fuzzer stand it where the GTK backend stands in the program.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/framework_backend.h"

namespace kivo::testing {

// All its state is in public members that tests read and change directly. Every window operation
// looks the label up through at(), so an operation on a label that has no window throws
// std::out_of_range.
class FakeFramework : public platform::FrameworkBackend {
 public:
  // Calling reset here means the three page windows exist from construction on.
  explicit FakeFramework(platform::AppContext context) : context_(std::move(context)) { reset(); }

  // The three windows of the page as they start, and nothing recorded.
  void reset() {
    windows.clear();
    // Only the title is set; the page-call tests read "Kivo" back from here as the starting title.
    for (const char* label : {"main", "player", "picker"}) windows[label].title = "Kivo";
    events.clear();
    listened.clear();
    messages.clear();
    file_dialogs.clear();
  }

  const platform::AppContext& context() const override { return context_; }

  bool has_window(std::string_view label) override { return windows.find(std::string(label)) != windows.end(); }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (const auto& [label, facts] : windows) labels.push_back(label);
    return labels;
  }
  bool create_window(const platform::WindowOptions& options, std::string& error) override {
    // An empty label or one already in use is refused, and nothing is recorded.
    if (options.label.empty() || has_window(options.label)) {
      error = "no window " + options.label;
      return false;
    }
    // A missing x or y becomes 0, so every window made here has a position.
    windows[options.label] = {options.title, 1, options.width, options.height, options.x.value_or(0),
                              options.y.value_or(0), options.visible};
    return true;
  }

  platform::WindowFacts window_facts(std::string_view label) override { return at(label); }
  // The cursor sits at a fixed offset from the window: a window at (10, 20) reports (15, 27).
  std::pair<int, int> cursor_position(std::string_view label) override { return {at(label).x + 5, at(label).y + 7}; }
  void set_title(std::string_view label, const std::string& title) override { at(label).title = title; }
  void move_window(std::string_view label, int x, int y, bool) override {
    at(label).x = x;
    at(label).y = y;
  }
  void resize_window(std::string_view label, int width, int height, bool) override {
    at(label).width = width;
    at(label).height = height;
  }
  void toggle_maximize(std::string_view label) override { at(label).maximized = !at(label).maximized; }
  void focus_window(std::string_view label) override { at(label).focused = true; }
  void keep_above(std::string_view, bool) override {}
  // Closing and destroying both simply drop the window; a later call on its label throws through
  // at().
  void close_window(std::string_view label) override { windows.erase(std::string(label)); }
  void destroy_window(std::string_view label) override { windows.erase(std::string(label)); }

  void emit_event(std::string event, nlohmann::json payload) override {
    events.emplace_back(std::move(event), std::move(payload));
  }
  void emit_event_to(std::string target, std::string event, nlohmann::json payload) override {
    // Targeted events go in the same list as broadcast ones, named as target>event.
    events.emplace_back(target + ">" + event, std::move(payload));
  }
  void listen(std::string_view, std::string_view event, bool add) override {
    // The window is ignored; each call appends +event or -event, keeping the order.
    listened.push_back((add ? "+" : "-") + std::string(event));
  }

  void show_message_dialog(std::string_view, platform::MessageDialogRequest request,
                           platform::Responder responder) override {
    messages.push_back(std::move(request));
    // Every message dialog answers false and every file dialog answers null, each before the call
    // returns, as a cancelled dialog would.
    responder.respond(platform::InvokeReply::json(false));
  }
  void show_file_dialog(std::string_view, platform::FileDialogRequest request, platform::Responder responder) override {
    file_dialogs.push_back(std::move(request));
    responder.respond(platform::InvokeReply::null());
  }

  std::map<std::string, platform::WindowFacts> windows;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::vector<std::string> listened;
  std::vector<platform::MessageDialogRequest> messages;
  std::vector<platform::FileDialogRequest> file_dialogs;

 private:
  platform::WindowFacts& at(std::string_view label) { return windows.at(std::string(label)); }
  platform::AppContext context_;
};

}  // namespace kivo::testing
