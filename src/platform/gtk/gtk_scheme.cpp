// The kivo:// scheme: serves the page's files from the executable and carries the page's
// calls as POST requests to /ipc/<name>, JSON or raw bytes in, JSON, bytes or error out.
#include <brotli/decode.h>
#include <libsoup/soup.h>

#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_bridge_buffers.h"
#include "platform/gtk/gtk_dev_server.h"
#include "platform/gtk/gtk_scheme.h"
#include "platform/page_calls.h"

namespace kivo::platform::gtk {

// The body stays owned by the caller, who unrefs it afterwards; the memory stream takes its own
// reference. Setting the Cache-Control header to no-store keeps the engine from reusing any
// answer, so each call and file request is served anew.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

namespace {

// The string moves to the heap and the GBytes points at its data without copying. The free
// function deletes the string when the last reference drops.
GBytes* bytes_of(std::string text) {
  auto* owned = std::make_unique<std::string>(std::move(text)).release();
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// The same as the string overload, for raw bytes.
GBytes* bytes_of(RawBytes data) {
  auto* owned = std::make_unique<RawBytes>(std::move(data)).release();
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<RawBytes*>(p); }, owned);
}

void not_found(WebKitURISchemeRequest* request) {
  GBytes* body = bytes_of(std::string("not found"));
  finish_scheme_request(request, 404, "text/plain", body);
  g_bytes_unref(body);
}

// An empty path or "/" means "/index.html". The file is decompressed into a buffer of its recorded
// size. A decoder failure, or a decoded size that differs from the record, answers 404 like a
// missing file.
void serve_file(const AppContext& context, WebKitURISchemeRequest* request, std::string path) {
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = context.assets.find(path);
  if (!file) return not_found(request);
  Bytes data(file->size);
  std::size_t size = data.size();
  if (BrotliDecoderDecompress(file->brotli_size, file->brotli, &size, data.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != file->size)
    return not_found(request);
  GBytes* body = bytes_of(std::move(data));
  // The MIME type is copied into a std::string to get a terminated C string.
  finish_scheme_request(request, 200, std::string(file->mime).c_str(), body);
  g_bytes_unref(body);
}

// Reads the request body in 1 MiB chunks until a read returns less than a full chunk.
// Content-Length only sizes the reservation. For example, a 2.5 MiB body reads 1, 1 and 0.5 MiB,
// then stops. A body of exactly 1 MiB needs a second read that returns 0. A read error ends the
// body and drops that chunk's bytes.
Bytes read_body(WebKitURISchemeRequest* request) {
  Bytes body;
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    goffset length = soup_message_headers_get_content_length(headers);
    if (length > 0) body.reserve(static_cast<std::size_t>(length));
  }
  constexpr std::size_t kChunk = 1 << 20;
  for (;;) {
    std::size_t old = body.size();
    body.resize(old + kChunk);
    gsize got = 0;
    if (!g_input_stream_read_all(stream.get(), body.data() + old, kChunk, &got, nullptr, nullptr)) got = 0;
    body.resize(old + got);
    if (got < kChunk) break;
  }
  return body;
}

// A request counts as raw only when its content type, without parameters, is exactly
// application/octet-stream.
bool is_raw(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  return type && std::string_view(type) == "application/octet-stream";
}

// Percent-decodes the call name, so "a%20b" becomes "a b". When decoding fails, the text is used
// unchanged.
std::string unescape(std::string_view text) {
  GCharPtr plain(g_uri_unescape_string(std::string(text).c_str(), nullptr));
  return plain ? plain.get() : std::string(text);
}

// A large raw answer goes back through a buffer lent to the calling view when its page can
// take it that way.
void finish_call(WebKitURISchemeRequest* request, InvokeReply reply, WebKitWebView* shared_view) {
  // Only a byte answer with a calling view is offered to share_answer. When that yields no name,
  // the answer goes back in the body as usual.
  if (shared_view && reply.kind == InvokeReply::Kind::bytes) {
    if (std::optional<std::string> name = share_answer(shared_view, reply.bytes)) {
      GBytes* body = bytes_of(std::move(*name));
      finish_scheme_request(request, 200, bridge::kSharedAnswerType, body);
      g_bytes_unref(body);
      return;
    }
  }
  finish_request(request, std::move(reply));
}

}  // namespace

std::string error_as_json(const std::string& text) {
  // Bytes that are not valid UTF-8 are replaced during the dump instead of throwing.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The status defaults to 200 and the type to JSON. Only the byte and error kinds change them.
void finish_request(WebKitURISchemeRequest* request, InvokeReply reply) {
  GBytes* body = nullptr;
  int status = 200;
  const char* type = "application/json";
  switch (reply.kind) {
    case InvokeReply::Kind::json:
      body = bytes_of(std::move(reply.text));
      break;
    case InvokeReply::Kind::bytes:
      body = bytes_of(std::move(reply.bytes));
      type = "application/octet-stream";
      break;
    case InvokeReply::Kind::error:
      // An error travels as a JSON string with a status the page tells apart.
      status = 400;
      body = bytes_of(error_as_json(reply.text));
      break;
  }
  finish_scheme_request(request, status, type, body);
  g_bytes_unref(body);
}

// In a development build, every path outside /ipc/ goes to the page server, so the embedded files
// are used only otherwise. A call must be a POST; any other method answers 404. substr(5) strips
// the "/ipc/" prefix. A view that belongs to no window gives an empty caller label and never takes
// shared answers.
void GtkApp::handle_scheme_request(WebKitURISchemeRequest* request) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
#ifdef KIVO_DEV_SERVER
  if (!path.starts_with("/ipc/")) return serve_from_dev_server(request);
#endif
  if (!path.starts_with("/ipc/")) return serve_file(context_, request, path);
  if (!method || std::string_view(method) != "POST") return not_found(request);

  Window* caller = window_of_view(webkit_uri_scheme_request_get_web_view(request));
  std::string name = unescape(std::string_view(path).substr(5));

  PageCall call{std::move(name), caller ? caller->label : "", is_raw(request), read_body(request)};
  // The request is referenced once and held by a shared_ptr. Every copy of the finishing callback
  // therefore keeps it alive until an asynchronous answer arrives, and the last copy unrefs it.
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                               [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  route_call(caller, std::move(call), caller && takes_shared_answers(request),
             [held](InvokeReply reply, WebKitWebView* shared_view) {
               finish_call(held.get(), std::move(reply), shared_view);
             });
}

void GtkApp::route_call(Window* caller, PageCall call, bool shared_answer, CallFinish finish) {
  // A view is kept only when shared answers were asked for and a caller exists. A null view means
  // plain answers.
  WebKitWebView* view = shared_answer && caller ? caller->view : nullptr;
  // The answer may come from any thread; it always finishes on the main loop.
  auto on_main = [this, view, finish = std::move(finish)](InvokeReply reply) {
    // The calling view may have gone while an asynchronous command ran.
    finish(std::move(reply), view && window_of_view(view) ? view : nullptr);
  };
  Responder responder([this, on_main](InvokeReply reply) {
    // An answer made on the main thread finishes at once. One from any other thread is posted to
    // the main loop with its reply moved in.
    if (g_main_context_is_owner(g_main_context_default())) return on_main(std::move(reply));
    run_on_main([on_main, reply = std::move(reply)]() mutable { on_main(std::move(reply)); });
  });
  // The answer room is filled in only for a view that can take shared answers.
  if (view) call.answer_room = answer_room_for(view);
  route_page_call(*framework_, *this, handler_, std::move(call), std::move(responder));
}

// Routes a call without a calling window or shared answers; the caller's responder receives the
// reply as it is given.
void GtkApp::route_anywhere(PageCall call, Responder responder) {
  route_page_call(*framework_, *this, handler_, std::move(call), std::move(responder));
}

}  // namespace kivo::platform::gtk
