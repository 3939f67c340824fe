#include "platform/gtk/gtk_bridge_buffers.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include <filesystem>

#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/gtk_scheme.h"
#include "platform/handoff.h"
#include "platform/process_info.h"
#include "platform/shared_buffers.h"

namespace kivo::platform::gtk {

namespace {

SharedBuffers& buffers() {
  static SharedBuffers shared;
  return shared;
}

// Buffers no call has used for a while are given back to the system, looked for now and then.
void trim_idle_buffers() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_timeout_add_seconds(10, [](gpointer) -> gboolean {
    buffers().trim();
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

SharedBuffers::Peer peer_of(WebKitWebView* view) { return reinterpret_cast<std::uintptr_t>(view); }

bool shows_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && std::string_view(uri).starts_with(kOrigin);
}

void reply(WebKitUserMessage* message, const char* name, GVariant* parameters = nullptr, UniqueFd fd = {}) {
  if (!fd) return webkit_user_message_send_reply(message, webkit_user_message_new(name, parameters));
  GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
  if (g_unix_fd_list_append(fds.get(), fd.get(), nullptr) < 0) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return webkit_user_message_send_reply(message, webkit_user_message_new(bridge::kRefused, nullptr));
  }
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(name, parameters, fds.get()));
}

bool two_numbers(GVariant* parameters, guint64& first, guint64& second) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tt)"))) return false;
  g_variant_get(parameters, "(tt)", &first, &second);
  return true;
}

void send_answer(WebKitUserMessage* message, const char* kind, const std::uint8_t* data, std::size_t size) {
  GVariant* payload = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, size, 1);
  reply(message, bridge::kAnswer, g_variant_new("(s@ay)", kind, payload));
}

void send_answer(WebKitUserMessage* message, const char* kind, std::string text) {
  // The extension reads text answers as UTF-8.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    text = valid.get();
  }
  send_answer(message, kind, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void answer_call(WebKitUserMessage* message, InvokeReply reply, WebKitWebView* shared_view) {
  switch (reply.kind) {
    case InvokeReply::Kind::json:
      return send_answer(message, "json", std::move(reply.text));
    case InvokeReply::Kind::error:
      return send_answer(message, "error", error_as_json(reply.text));
    case InvokeReply::Kind::bytes:
      if (std::optional<std::string> name = share_answer(shared_view, reply.bytes))
        return send_answer(message, "shared", std::move(*name));
      return send_answer(message, "bytes", reply.bytes.data(), reply.bytes.size());
  }
}

// A call whose raw body the page wrote into a buffer lent to it; answered by a reply to its
// message once the command is done.
bool start_call(GtkApp& app, WebKitWebView* view, WebKitUserMessage* message, GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sttt)"))) return false;
  const char* command = nullptr;
  Handoff handoff;
  g_variant_get(parameters, "(&sttt)", &command, &handoff.buffer, &handoff.lease, &handoff.length);
  SharedBuffers::Claim claim = buffers().take_body(peer_of(view), handoff);
  if (!claim.ok) {
    answer_call(message, InvokeReply::error("malformed request"), nullptr);
    return true;
  }
  Window* caller = app.window_of_view(view);
  std::shared_ptr<WebKitUserMessage> held(WEBKIT_USER_MESSAGE(g_object_ref(message)),
                                          [](WebKitUserMessage* m) { g_object_unref(m); });
  app.route_call(caller, PageCall{command, caller ? caller->label : "", true, std::move(claim.bytes)}, true,
                 [held](InvokeReply reply, WebKitWebView* shared_view) {
                   answer_call(held.get(), std::move(reply), shared_view);
                 });
  return true;
}

// Every message is answered, so the extension never waits for nothing; anything it cannot be
// given is refused and the page sends the plain way.
void answer(GtkApp& app, WebKitWebView* view, WebKitUserMessage* message) {
  std::string_view name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  SharedBuffers::Peer peer = peer_of(view);
  guint64 buffer = 0, lease = 0;
  if (name == bridge::kLend && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
    guint64 size = 0;
    g_variant_get(parameters, "(t)", &size);
    if (auto grant = buffers().lend_for_body(peer, size))
      return reply(message, bridge::kLent, g_variant_new("(ttt)", grant->buffer, grant->lease, grant->capacity),
                   std::move(grant->fd));
  } else if (name == bridge::kAskDescriptor && two_numbers(parameters, buffer, lease)) {
    if (UniqueFd fd = buffers().descriptor(peer, buffer, lease)) return reply(message, bridge::kDescriptor, nullptr, std::move(fd));
  } else if (name == bridge::kRelease && two_numbers(parameters, buffer, lease)) {
    buffers().release(peer, buffer, lease);
    return reply(message, bridge::kRelease);
  } else if (name == bridge::kCall && start_call(app, view, message, parameters)) {
    return;
  }
  reply(message, bridge::kRefused);
}


}  // namespace

void load_bridge_extension(WebKitWebContext* context) {
  std::error_code error;
  std::string folder = executable_dir(error);
  if (error) return;
  folder += "/web-extensions";
  // Without the folder every call goes the plain way.
  if (std::filesystem::is_directory(folder, error)) webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void serve_bridge_messages(GtkApp& app, WebKitWebView* view) {
  trim_idle_buffers();
  g_signal_connect(view, "user-message-received",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer data) -> gboolean {
                     const char* name = webkit_user_message_get_name(message);
                     if (!name || !std::string_view(name).starts_with("kivo-bridge:")) return FALSE;
                     auto* app = static_cast<GtkApp*>(data);
                     // Only our own views, while they show our own page, are lent anything.
                     if (!app->window_of_view(view) || !shows_own_page(view))
                       reply(message, bridge::kRefused);
                     else
                       answer(*app, view, message);
                     return TRUE;
                   }),
                   &app);
}

void forget_bridge_buffers(WebKitWebView* view) { buffers().forget(peer_of(view)); }

bool takes_shared_answers(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, bridge::kAnswerHeader) : nullptr;
  return value && std::string_view(value) == "shared";
}

AnswerRoom answer_room_for(WebKitWebView* view) {
  // Only the view's number is kept: the room may be asked for after the view is gone.
  return [peer = peer_of(view)](std::size_t size) -> std::optional<RawBytes> {
    if (size < kSharedAnswerThreshold) return std::nullopt;
    return buffers().lend_answer_room(peer, size);
  };
}

std::optional<std::string> share_answer(WebKitWebView* view, const RawBytes& bytes) {
  if (!view || bytes.size() < kSharedAnswerThreshold) return std::nullopt;
  std::optional<Handoff> handoff = buffers().hand_over(peer_of(view), bytes);
  if (!handoff) handoff = buffers().lend_answer(peer_of(view), bytes.data(), bytes.size());
  if (!handoff) return std::nullopt;
  return handoff_name(*handoff);
}

}  // namespace kivo::platform::gtk
