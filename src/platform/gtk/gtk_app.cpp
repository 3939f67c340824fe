/*
 * Runs the application on GTK and WebKitGTK. Builder collects the command handler, backdrop,
 * dialogs flag and managed state, and build makes a GtkApp, copies them in and calls init. init
 * opens the display, names the program, sets its icon and creates the web context with a per-user
 * profile and the "kivo" scheme. run then enters gtk_main, from whose first idle the ready event
 * fires and the configured windows are made. Exit goes request_exit, then an idle, then
 * finish_exit, which destroys windows until none are left. Events are delivered on the main
 * thread, to windows that listen.
 */
#include "platform/gtk/gtk_app.h"

#include <cstdlib>
#include <vector>

#include "platform/base/invariant.h"
#include "platform/gtk/gl_renderer.h"
#include "platform/gtk/gtk_bridge_buffers.h"
#include "platform/software_renderer.h"
#include "platform/version_numbers.h"

namespace kivo::platform {

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::with_dialogs() {
  dialogs_ = true;
  return *this;
}

Builder& Builder::on_command(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::on_backdrop(ScreenBackdrop backdrop) {
  backdrop_ = std::move(backdrop);
  return *this;
}

std::unique_ptr<App> Builder::build(AppContext context, std::string& error) {
  // `handler_` is copied, so the Builder keeps its own handler.
  auto app = std::make_unique<gtk::GtkApp>(std::move(context), handler_, dialogs_);
  app->set_backdrop(backdrop_);
  // Only the pointers are copied: each managed object must outlive the app.
  app->states() = states_;
  // On failure the app is destroyed here, and `error` holds init's reason.
  if (!app->init(error)) return nullptr;
  return app;
}

int run_event_loop(App& app, RunEventHandler on_event) {
  // Valid only for an App made by Builder::build, which is always a GtkApp here.
  return static_cast<gtk::GtkApp&>(app).run(std::move(on_event));
}

namespace gtk {

namespace {

GdkPixbuf* icon_pixbuf(const std::vector<std::uint8_t>& rgba) {
  // 32 × 32 pixels × 4 bytes is 4096 bytes. Any other size means no icon.
  if (rgba.size() != 32 * 32 * 4) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  // Straight RGBA with alpha, 8 bits per channel, 128 bytes per row. The pixbuf keeps its own
  // reference to `bytes`, so the unref below only drops this function's.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

GtkApp::GtkApp(AppContext context, CommandHandler handler, bool dialogs)
    : context_(std::move(context)), handler_(std::move(handler)), dialogs_(dialogs),
      framework_(make_framework_backend(*this)) {}

GtkApp::~GtkApp() = default;

std::string GtkApp::local_data_dir() const {
  // For example, the user data folder joined with the identifier. The GLib string is copied into
  // the returned std::string before GCharPtr frees it.
  GCharPtr path(g_build_filename(g_get_user_data_dir(), context_.identifier.c_str(), nullptr));
  return path.get();
}

bool GtkApp::init(std::string& error) {
  // The renderer probe runs on another thread while GTK starts. share() lets several readers wait
  // on the same result.
  software_gl_ = std::async(std::launch::async, [] { return is_software_renderer(gl_renderer_name()); }).share();
  // Null argc and argv: no command-line options reach GTK. The check fails when no display can be
  // opened.
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return false;
  }
  g_set_prgname(context_.identifier.c_str());
  g_set_application_name(context_.product_name.c_str());
  if (GdkPixbuf* icon = icon_pixbuf(context_.icon_rgba)) {
    gtk_window_set_default_icon(icon);
    // GTK keeps its own reference to the default icon, so this drops only the local one.
    g_object_unref(icon);
  }

  // One profile per user, the same on every run: local storage keeps the user's preferences.
  std::string data = local_data_dir();
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), context_.identifier.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.get(), nullptr));
  // The data manager is unreferenced when `manager` leaves scope; the web context holds it from
  // here on.
  web_context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
  load_bridge_extension(web_context_.get());

  // `this` is passed with no destroy function, so the app must outlive its web context, which it
  // owns as a member.
  webkit_web_context_register_uri_scheme(
      web_context_.get(), "kivo",
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<GtkApp*>(self)->handle_scheme_request(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  // Pages on the "kivo" scheme count as a secure context, as https pages would.
  webkit_security_manager_register_uri_scheme_as_secure(security, "kivo");

  // Automation only when WebKitWebDriver started us.
  if (std::getenv("WEBKIT_INSPECTOR_SERVER")) {
    automation_ = true;
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return true;
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kivo");
  // The three numbers taken from the app's version text.
  auto [major, minor, patch] = version_numbers(static_cast<GtkApp*>(self)->context_.version);
  webkit_application_info_set_version(info, major, minor, patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkApp::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkApp*>(self)->view_for_automation();
}

WebKitWebView* GtkApp::view_for_automation() {
  // The driver may ask before run's idle has made the windows. The flag in
  // create_configured_windows keeps the later idle from making them twice.
  create_configured_windows();
  Window* main = find_window("main");
  // No view, and so no automation, when no window is labelled "main".
  return main ? main->view : nullptr;
}

int GtkApp::run(RunEventHandler on_event) {
  on_event_ = std::move(on_event);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* app = static_cast<GtkApp*>(self);
        // `ready` is reported before the configured windows exist.
        app->on_event_(*app, RunEvent::ready);
        app->create_configured_windows();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Tells request_exit whether a loop is there to finish the exit.
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  return exit_code_;
}

void GtkApp::create_configured_windows() {
  // Reached from run's idle and from automation, whichever comes first.
  if (configured_windows_made_) return;
  configured_windows_made_ = true;
  for (const auto& options : context_.windows) {
    std::string error;
    // The configured windows are required: any failure ends through fail_invariant with its
    // reason.
    if (!create_window(options, error)) fail_invariant("Failed to setup app: " + error);
  }
}

void GtkApp::request_exit(int code) {
  // Only the first request counts; its code is the exit code.
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  if (!loop_running_) {
    // No loop to deliver the request to: close everything now and end. Each destroy takes its
    // window out of the map, so the widgets are gathered first.
    std::vector<GtkWidget*> widgets;
    for (auto& [label, window] : windows_) widgets.push_back(GTK_WIDGET(window->window));
    for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);
    // _Exit ends the process without running destructors or exit handlers.
    std::_Exit(code);
  }
  // Finish from the loop, never from inside the call that asked (it may be a page call).
  g_idle_add(
      [](gpointer self) -> gboolean {
        static_cast<GtkApp*>(self)->finish_exit();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkApp::finish_exit() {
  on_event_(*this, RunEvent::exit_requested);  // never prevented
  on_event_(*this, RunEvent::exit);
  while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.begin()->second->window));
  gtk_main_quit();
}

void GtkApp::on_window_destroyed(Window* window) {
  // Copied, because erasing the entry frees the window and its label.
  std::string label = window->label;
  // Done while the window and its view are still valid, before the erase.
  forget_bridge_buffers(window->view);
  windows_.erase(label);
  // While exiting, no event is sent and no second exit is requested.
  if (exiting_) return;
  emit_all("window:destroyed", {{"label", label}});
  // Closing the last window ends the app with code 0.
  if (windows_.empty()) request_exit(0);
}

void GtkApp::run_on_main(std::function<void()> work) {
  // Ownership passes to the idle source, which deletes it after running it.
  auto* boxed = std::make_unique<std::function<void()>>(std::move(work)).release();
  // A null context is the default main context. Called on the thread that owns it, GLib may run
  // the work at once, inside this call.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

// One event as the JSON text [event, payload]; built once however many windows get it.
template <class Json>
std::string event_message(std::string_view event, const Json& payload) {
  // A template so json and ordered_json payloads share it. The replace handler puts U+FFFD for
  // invalid UTF-8 instead of throwing.
  return "[" + nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
}

// The page's event dispatcher, called through one unchanging function body with the event as its
// argument: the engine compiles the body once, where a script holding the payload would be
// compiled anew for every event.
constexpr std::string_view kDeliverEvent =
    "const [event, payload] = JSON.parse(message);"
    "if (window.__kivoEvent) window.__kivoEvent(event, payload);";

void deliver_event(Window& window, const std::string& message) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The argument is named "message" to match the variable that kDeliverEvent reads.
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
  // ref_sink owns the floating builder result, so the unref below frees it after the call.
  GVariant* packed = g_variant_ref_sink(g_variant_builder_end(&arguments));
  // No callback: the script's result and any error are ignored.
  webkit_web_view_call_async_javascript_function(window.view, kDeliverEvent.data(),
                                                 static_cast<gssize>(kDeliverEvent.size()), packed, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(packed);
}

}  // namespace

void GtkApp::emit_to(Window& window, std::string_view event, const nlohmann::json& payload) {
  // The text is built only when this one window listens.
  if (window.listens(event)) deliver_event(window, event_message(event, payload));
}

void GtkApp::emit_all(std::string event, nlohmann::ordered_json payload) {
  // Queued to the main thread, the only one that touches windows_, so emit_all may be called from
  // any thread.
  run_on_main([this, event = std::move(event), payload = std::move(payload)] {
    std::string message;
    for (auto& [label, window] : windows_) {
      if (!window->listens(event)) continue;
      // Serialised at most once, and not at all when no window listens. A built message is never
      // empty, since it holds at least the brackets.
      if (message.empty()) message = event_message(event, payload);
      deliver_event(*window, message);
    }
  });
}

Window* GtkApp::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A linear scan over all windows, comparing view pointers.
Window* GtkApp::window_of_view(WebKitWebView* view) {
  for (auto& [label, window] : windows_)
    if (window->view == view) return window.get();
  return nullptr;
}

}  // namespace gtk
}  // namespace kivo::platform
