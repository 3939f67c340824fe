// A development build's page: the kivo:// scheme answers the page's files by fetching them from
// the local development server (Vite on loopback), so the page keeps kivo://localhost as its
// origin and its calls to /ipc still reach the host. Only a build configured with
// KIVO_DEV_SERVER (the server's address) has this; shipped builds serve the embedded files and
// never look for a server.
#include "platform/gtk/gtk_dev_server.h"

#include "platform/glib_owners.h"
#include "platform/gtk/gtk_scheme.h"

#ifdef KIVO_DEV_SERVER

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <string_view>

namespace kivo::platform::gtk {

namespace {

// The one session for every fetch; lives until the process ends.
SoupSession* dev_session() {
  static SoupSession* session = soup_session_new();
  return session;
}

struct PendingFetch {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<SoupMessage> message;
};

void fetched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingFetch> pending(static_cast<PendingFetch*>(data));
  GError* raw_error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &raw_error);
  if (!body) {
    GErrorPtr error(raw_error);
    std::string text = std::string("the development server at " KIVO_DEV_SERVER " did not answer: ") +
                       (error ? error->message : "no reason given");
    GBytes* message = g_bytes_new(text.data(), text.size());
    finish_scheme_request(pending->request.get(), 502, "text/plain", message);
    g_bytes_unref(message);
    return;
  }
  SoupMessage* message = pending->message.get();
  const char* type = soup_message_headers_get_content_type(soup_message_get_response_headers(message), nullptr);
  finish_scheme_request(pending->request.get(), static_cast<int>(soup_message_get_status(message)),
         type ? type : "application/octet-stream", body);
  g_bytes_unref(body);
}

}  // namespace

void serve_from_dev_server(WebKitURISchemeRequest* request) {
  // The path with its query: the development server tells its module requests apart by it.
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  constexpr std::string_view origin = "kivo://localhost";
  std::string rest = uri.starts_with(origin) ? uri.substr(origin.size()) : "/";
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  const std::string address = KIVO_DEV_SERVER + rest;
  SoupMessage* message = soup_message_new("GET", address.c_str());
  if (!message) {
    GBytes* body = g_bytes_new_static("bad address", 11);
    finish_scheme_request(request, 400, "text/plain", body);
    g_bytes_unref(body);
    return;
  }
  auto pending = std::make_unique<PendingFetch>(
      PendingFetch{GObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                   GObjectPtr<SoupMessage>(message)});
  soup_session_send_and_read_async(dev_session(), message, G_PRIORITY_DEFAULT, nullptr, fetched,
                                   pending.release());
}

}  // namespace kivo::platform::gtk

#endif
