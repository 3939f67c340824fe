// The reference for the launch benchmark: the least WebKitGTK program that shows a page from a
// custom scheme and says "ready" two animation frames after it has loaded.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The nested requestAnimationFrame calls delay the POST to /ready by two animation frames after
// the script runs.
static const char kPage[] =
    "<!doctype html><body><script>requestAnimationFrame(()=>requestAnimationFrame(()=>"
    "fetch('/ready',{method:'POST'})))</script>";

// Every request on the bare scheme arrives here. /ready ends the process, and any other path is
// answered with kPage.
static void on_request(WebKitURISchemeRequest* request, gpointer) {
  if (std::strcmp(webkit_uri_scheme_request_get_path(request), "/ready") == 0) {
    // Without KIVO_LAUNCH_LOG, exit status 0 is the only sign of readiness.
    if (const char* log = std::getenv("KIVO_LAUNCH_LOG")) {
      if (FILE* f = std::fopen(log, "wb")) {
        std::fputs("ready", f);
        std::fclose(f);
      }
    }
    // _Exit stops at once, without atexit handlers or GTK teardown. The log file is already closed
    // by this point.
    std::_Exit(0);
  }
  // The size leaves out the array's closing NUL. The destroy callback is null because kPage is
  // static.
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

int main() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  // The scheme goes on the default context before the view is created from that same context.
  webkit_web_context_register_uri_scheme(context, "bare", on_request, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
}
