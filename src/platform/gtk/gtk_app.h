// The GTK 3 + WebKitGTK backend of the framework: windows with web views, the kivo:// scheme
// that serves the page and carries its calls, events to windows, dialogs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialog_args.h"
#include "platform/event_listeners.h"
#include "platform/framework.h"
#include "platform/framework_backend.h"
#include "platform/glib_owners.h"
#include "platform/page_calls.h"

namespace kivo::platform {
namespace gtk {

inline constexpr std::string_view kOrigin = "kivo://localhost/";

// An X window's side is at least 1 and at most 32767 pixels: the server refuses 0, and a side past
// the protocol's 16 bits wraps (to 0 for 65536, which ends the program on the X error).
inline int window_side(std::int64_t pixels) { return static_cast<int>(std::clamp<std::int64_t>(pixels, 1, 32767)); }

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct Window {
  std::string label;
  GtkWindow* window = nullptr;   // owned by GTK; destroyed through gtk_widget_destroy
  WebKitWebView* view = nullptr;  // child of window
  // A see-through window's still picture of the screen, painted beneath the page. The surface
  // reads the copy's pixels in place, so the copy is held first and let go last.
  std::shared_ptr<const ScreenCopy> backdrop;
  std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> backdrop_surface;
  EventListeners listeners;
  bool listens(std::string_view event) const { return listeners.listens(event); }
};

class GtkApp final : public App, public AppHandle {
 public:
  GtkApp(AppContext context, CommandHandler handler, bool dialogs);
  ~GtkApp() override;

  bool init(std::string& error);
  void set_backdrop(ScreenBackdrop backdrop) { backdrop_ = std::move(backdrop); }
  int run(RunEventHandler on_event);

  // AppHandle
  void request_exit(int code) override;
  void emit_all(std::string event, nlohmann::ordered_json payload) override;
  void run_on_main(std::function<void()> work) override;
  std::string local_data_dir() const override;

  // Windows.
  Window* create_window(const WindowOptions& options, std::string& error);
  Window* find_window(std::string_view label);
  Window* window_of_view(WebKitWebView* view);
  const std::map<std::string, std::unique_ptr<Window>, std::less<>>& windows() const { return windows_; }
  void emit_to(Window& window, std::string_view event, const nlohmann::json& payload);

  const AppContext& context() const { return context_; }
  bool dialogs_enabled() const { return dialogs_; }

  // The kivo:// scheme: page files and page calls.
  void handle_scheme_request(WebKitURISchemeRequest* request);

  // Routes a page call from `caller` (null for a view of no window) and finishes it on the main
  // loop, handing `finish` the calling view when the answer may go through its shared buffers.
  using CallFinish = std::function<void(InvokeReply, WebKitWebView* shared_view)>;
  void route_call(Window* caller, PageCall call, bool shared_answer, CallFinish finish);
  // Routes a page call whose responder may answer on any thread.
  void route_anywhere(PageCall call, Responder responder);

 private:
  void create_configured_windows();
  void on_window_destroyed(Window* window);
  void finish_exit();
  WebKitWebView* view_for_automation();
  WebKitHardwareAccelerationPolicy acceleration_policy(const WindowOptions& options);

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  AppContext context_;
  CommandHandler handler_;
  bool dialogs_;
  bool automation_ = false;
  // Whether GL draws on the processor: asked on a thread of its own from the start (the driver
  // takes a tenth of a second to load), answered at the first window.
  std::shared_future<bool> software_gl_;  // asked in init, answered by the first window
  bool configured_windows_made_ = false;
  bool loop_running_ = false;
  bool exiting_ = false;
  int exit_code_ = 0;
  RunEventHandler on_event_;
  ScreenBackdrop backdrop_;
  std::unique_ptr<FrameworkBackend> framework_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

// The framework operations of the page, carried out on this application's windows.
std::unique_ptr<FrameworkBackend> make_framework_backend(GtkApp& app);

// Paints the copy beneath the window's page from now on, for as long as the window lives.
void show_backdrop(Window& window, std::shared_ptr<const ScreenCopy> copy);

// Dialogs of the framework's page interface.
void show_message_dialog(GtkApp& app, Window* parent, const MessageDialogRequest& request, Responder responder);
void show_file_dialog(GtkApp& app, Window* parent, const FileDialogRequest& request, Responder responder);

// Sends the reply of a page call through its scheme request (main thread).
void finish_request(WebKitURISchemeRequest* request, InvokeReply reply);

}  // namespace gtk
}  // namespace kivo::platform
