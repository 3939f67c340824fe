// The engine-neutral face of our web-view application framework. Everything that names a
// toolkit or a web engine lives behind it, in one backend folder per platform.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/bridge.h"
#include "platform/screen_copy.h"

namespace kivo::platform {

// One page file compiled into the executable, brotli-compressed.
struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view mime;
  const std::uint8_t* brotli = nullptr;
  std::size_t brotli_size = 0;
  std::size_t size = 0;  // once decompressed
};

struct EmbeddedFiles {
  std::vector<EmbeddedFile> files;
  const EmbeddedFile* find(std::string_view path) const {
    for (const auto& f : files)
      if (f.path == path) return &f;
    return nullptr;
  }
};

struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // relative to the page's origin
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> x, y;
  bool maximized = false;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool focus = true;
  bool visible = true;
};

// What the page may ask of the framework, by the label of the calling window.
struct Capability {
  std::set<std::string, std::less<>> windows;
  std::set<std::string, std::less<>> operations;  // "area:operation"
  bool allows(std::string_view window_label, std::string_view operation) const {
    return windows.contains(window_label) && operations.contains(operation);
  }
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;
  std::vector<WindowOptions> windows;
  EmbeddedFiles assets;
  std::vector<std::uint8_t> icon_rgba;  // 32 x 32, rows from the top
  Capability capability;
};

// Managed state, looked up by its type; registered before the loop runs, never dropped.
class StateRegistry {
 public:
  template <class T>
  void add(T& state) { states_[typeid(T)] = &state; }
  template <class T>
  T& get() const {
    auto it = states_.find(typeid(T));
    if (it == states_.end()) missing(typeid(T).name());
    return *static_cast<T*>(it->second);
  }

 private:
  [[noreturn]] static void missing(const char* type);
  std::map<std::type_index, void*> states_;
};

// The running application as commands see it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Asks the event loop to end with this code (main thread).
  virtual void request_exit(int code) = 0;
  // Sends an event to every window that listens to it (any thread). The payload keeps its members
  // in the order they were set, which the page's listeners may rely on.
  virtual void emit_all(std::string event, nlohmann::ordered_json payload) = 0;
  // Runs a function on the main thread, soon (any thread).
  virtual void run_on_main(std::function<void()> work) = 0;
  // The per-user local application-data folder of this application.
  virtual std::string local_data_dir() const = 0;

  template <class T>
  T& state() const { return states_.get<T>(); }
  StateRegistry& states() { return states_; }

 private:
  StateRegistry states_;
};

// Takes a page's command call; answers false when no command has that name.
using CommandHandler = std::function<bool(CommandCall&)>;

// The still copy of the screen that a see-through window paints beneath its page, so that it
// shows the very pixels a pick reads also where no compositing manager shows the screen
// through it; nothing when there is no copy.
using ScreenBackdrop = std::function<std::shared_ptr<const ScreenCopy>()>;

enum class RunEvent { ready, exit_requested, exit };
using RunEventHandler = std::function<void(AppHandle&, RunEvent)>;

// The built application; its backend says what it holds.
class App {
 public:
  virtual ~App() = default;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder& with_dialogs();
  template <class T>
  Builder& manage(T& state) {
    states_.add(state);
    return *this;
  }
  Builder& on_command(CommandHandler handler);
  Builder& on_backdrop(ScreenBackdrop backdrop);
  // Builds the application; on failure answers nothing and sets `error`.
  std::unique_ptr<App> build(AppContext context, std::string& error);

 private:
  bool dialogs_ = false;
  StateRegistry states_;
  CommandHandler handler_;
  ScreenBackdrop backdrop_;
};

// Runs the event loop until the application exits; answers the loop's exit code.
int run_event_loop(App& app, RunEventHandler on_event);

}  // namespace kivo::platform
