#include "platform/gtk/gtk_bridge_buffers.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include <filesystem>

#include "platform/gtk/bridge_messages.h"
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

// Every message is answered, so the extension never waits for nothing; anything it cannot be
// given is refused and the page sends the plain way.
void answer(WebKitWebView* view, WebKitUserMessage* message) {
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
                       answer(view, message);
                     return TRUE;
                   }),
                   &app);
}

void forget_bridge_buffers(WebKitWebView* view) { buffers().forget(peer_of(view)); }

SharedBody take_shared_body(WebKitURISchemeRequest* request, WebKitWebView* view, RawBytes& bytes) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* name = headers ? soup_message_headers_get_one(headers, bridge::kBodyHeader) : nullptr;
  if (!name) return SharedBody::none;
  std::optional<Handoff> handoff = parse_handoff(name);
  if (!view || !handoff) return SharedBody::refused;
  SharedBuffers::Claim claim = buffers().take_body(peer_of(view), *handoff);
  if (!claim.ok) return SharedBody::refused;
  bytes = std::move(claim.bytes);
  return SharedBody::taken;
}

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
