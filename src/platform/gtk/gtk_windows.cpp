// Creating windows that hold a web view on the page, and the signals each one answers.
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_bridge_buffers.h"

namespace kivo::platform::gtk {

namespace {

bool is_own_page(const char* uri) {
  return uri && std::string_view(uri).starts_with(kOrigin);
}

// Only the page's own origin may load; nothing opens new windows from page script.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (!is_own_page(webkit_uri_request_get_uri(request))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// GTK's own shadow is part of the frame it draws itself (client-side decorations): its
// decoration node's box shadow, in a margin around the window. Undecorated windows have none.
void drop_shadow(GtkWindow* w) {
  static GtkCssProvider* const provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "decoration { box-shadow: none; margin: 0; }", -1, nullptr);
    return css;
  }();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

struct WindowSignals {
  GtkApp* app;
  Window* window;
};

// The page learns how its view paints before any of its own script runs: a WebGL canvas shows
// its latest frame in a view that paints on the processor only when it keeps its drawing
// buffer, and a composited view is best left to swap buffers.
GObjectPtr<WebKitUserContentManager> painting_announcement(WebKitHardwareAccelerationPolicy policy) {
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  const char* source = policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                           ? "Object.defineProperty(window, 'kivoPainting', { value: 'processor' });"
                           : "Object.defineProperty(window, 'kivoPainting', { value: 'compositor' });";
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  return manager;
}

}  // namespace

// With a graphics card the web engine composites on it. Where GL draws on the processor, its
// compositor redraws the whole window there for every frame that shows a change (a pen stroke
// kept several cores busy); painting on the processor redraws only what changed, and WebGL
// still draws through the same GL. A see-through window keeps compositing: its page shows the
// window's own painting beneath only when composited. KIVO_GPU_COMPOSITING (any value) keeps it
// everywhere: WebDriver's screen shots never finish in a view that paints on the processor.
WebKitHardwareAccelerationPolicy GtkApp::acceleration_policy(const WindowOptions& options) {
  if (options.transparent || g_getenv("KIVO_GPU_COMPOSITING")) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  return software_gl_.get() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

Window* GtkApp::create_window(const WindowOptions& options, std::string& error) {
  if (options.label.empty()) {
    error = "a window needs a label";
    return nullptr;
  }
  if (find_window(options.label)) {
    error = "a window labelled " + options.label + " already exists";
    return nullptr;
  }
  auto owned = std::make_unique<Window>();
  Window* window = owned.get();
  window->label = options.label;
  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* w = window->window;
  gtk_window_set_title(w, options.title.c_str());
  gtk_window_set_default_size(w, window_side(options.width), window_side(options.height));
  gtk_window_set_resizable(w, options.resizable);
  gtk_window_set_decorated(w, options.decorations);
  if (!options.shadow) drop_shadow(w);
  gtk_window_set_keep_above(w, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, options.skip_taskbar);
  gtk_window_set_accept_focus(w, options.focus);
  if (options.x && options.y) gtk_window_move(w, *options.x, *options.y);
  if (options.maximized) gtk_window_maximize(w);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(w));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(w), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(w), TRUE);
    if (backdrop_)
      if (auto copy = backdrop_()) show_backdrop(*window, std::move(copy));
  }

  const WebKitHardwareAccelerationPolicy policy = acceleration_policy(options);
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-webgl", TRUE, "javascript-can-open-windows-automatically", FALSE,
      "enable-developer-extras", automation_, "media-playback-requires-user-gesture", FALSE,
      "hardware-acceleration-policy", policy, nullptr);
  // Our pages play sound without a user gesture: the playback window never gets one, and the
  // main window's sound context is made before the first click. The gesture setting alone
  // does not let an AudioContext run; the autoplay policy does.
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                               "settings", settings, "website-policies", policies.get(),
                                               "is-controlled-by-automation", automation_,
                                               "user-content-manager", painting_announcement(policy).get(), nullptr));
  g_object_unref(settings);
  if (options.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(window->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(window->view));

  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view, "create", G_CALLBACK(on_create), nullptr);
  serve_bridge_messages(*this, window->view);
  auto* signals = std::make_unique<WindowSignals>(WindowSignals{this, window}).release();
  // The page closed its window (window.close(), or the automation driver did).
  g_signal_connect(window->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* s = static_cast<WindowSignals*>(data);
                     gtk_widget_destroy(GTK_WIDGET(s->window->window));
                   }),
                   signals);
  // A new page in the view starts with no listeners: the old page's are gone with it.
  g_signal_connect(window->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowSignals*>(data)->window->listeners.clear();
                   }),
                   signals);
  // A window whose page listens to its close request decides itself whether it closes.
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     if (!s->window->listens("window:close-requested")) return FALSE;
                     s->app->emit_to(*s->window, "window:close-requested", {{"label", s->window->label}});
                     return TRUE;
                   }),
                   signals);
  g_signal_connect_data(
      w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* s = static_cast<WindowSignals*>(data);
        s->app->on_window_destroyed(s->window);
      }),
      signals, [](gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); },
      G_CONNECT_DEFAULT);

  windows_.emplace(options.label, std::move(owned));
  std::string uri(kOrigin);
  uri += options.url;
  webkit_web_view_load_uri(window->view, uri.c_str());
  if (options.visible) {
    gtk_widget_show_all(GTK_WIDGET(w));
    if (options.focus) gtk_window_present(w);
  } else {
    gtk_widget_show(GTK_WIDGET(window->view));
  }
  emit_all("window:created", {{"label", options.label}});
  return window;
}

}  // namespace kivo::platform::gtk
