/*
 * Serves the host's half of the shared-buffer bridge from the main loop, using one process-wide
 * SharedBuffers pool and a map from each view to the BridgeServer of its channel. A view's
 * extension asks for a channel by user message. open_channel then makes a socket pair, watches the
 * host's end for reads and replies with the other end as a file descriptor. Calls read off the
 * channel go through GtkApp::route_anywhere and may be answered on any thread; the queued hook
 * then moves to the main loop to watch for writes until the queue drains. stop_serving removes
 * both watches and closes the server, and forget_bridge_buffers also drops the view's leases.
 */
#include "platform/gtk/gtk_bridge_buffers.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <filesystem>
#include <map>
#include <memory>

#include "platform/bridge_channel.h"
#include "platform/bridge_server.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/gtk_scheme.h"
#include "platform/handoff.h"
#include "platform/process_info.h"
#include "platform/shared_buffers.h"

namespace kivo::platform::gtk {

namespace {

// A function-local static, so there is one pool for every view, built on first use.
SharedBuffers& buffers() {
  static SharedBuffers shared;
  return shared;
}

// Buffers no call has used for a while are given back to the system, looked for now and then.
void trim_idle_buffers() {
  // Ensures the ten-second trim timer is added only once, however many views are served; the timer
  // keeps running for the life of the process.
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_timeout_add_seconds(10, [](gpointer) -> gboolean {
    buffers().trim();
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

// The view's address is its peer number in the pool.
SharedBuffers::Peer peer_of(WebKitWebView* view) { return reinterpret_cast<std::uintptr_t>(view); }

bool shows_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && std::string_view(uri).starts_with(kOrigin);
}

// With no descriptor the reply carries only `name`. If the descriptor cannot be put in the list,
// the reply is kRefused instead. g_unix_fd_list_append duplicates the descriptor, so `fd` still
// closes its own copy on return.
void reply(WebKitUserMessage* message, const char* name, UniqueFd fd = {}) {
  if (!fd) return webkit_user_message_send_reply(message, webkit_user_message_new(name, nullptr));
  GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
  if (g_unix_fd_list_append(fds.get(), fd.get(), nullptr) < 0)
    return webkit_user_message_send_reply(message, webkit_user_message_new(bridge::kRefused, nullptr));
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(name, nullptr, fds.get()));
}

// One page's channel as the main loop serves it: read whenever it holds bytes, written while
// answers wait.
struct Served {
  std::shared_ptr<BridgeServer> server;
  guint read_watch = 0;
  guint write_watch = 0;
};

std::map<WebKitWebView*, Served>& served() {
  static std::map<WebKitWebView*, Served> channels;
  return channels;
}

void stop_serving(WebKitWebView* view) {
  auto it = served().find(view);
  if (it == served().end()) return;
  // The entry is moved out and erased before its watches are removed and the server is closed, so
  // nothing reached during close still finds it in the map.
  Served gone = std::move(it->second);
  served().erase(it);
  if (gone.read_watch) g_source_remove(gone.read_watch);
  if (gone.write_watch) g_source_remove(gone.write_watch);
  gone.server->close();
}

// The server of the view's channel, if it is still this one.
Served* served_by(WebKitWebView* view, const BridgeServer* server) {
  // Null when the view has no channel or a newer channel has replaced `server`. Callbacks check
  // this so that an old channel's watch never tears down its replacement.
  auto it = served().find(view);
  return it != served().end() && it->second.server.get() == server ? &it->second : nullptr;
}

void watch_writes(WebKitWebView* view, BridgeServer* server) {
  Served* entry = served_by(view, server);
  // Keeps at most one write watch per channel, and adds none for a server that is no longer open.
  if (!entry || entry->write_watch || !server->open()) return;
  entry->write_watch = g_unix_fd_add(server->fd(), G_IO_OUT, [](int, GIOCondition, gpointer data) -> gboolean {
    auto* view = static_cast<WebKitWebView*>(data);
    auto it = served().find(view);
    if (it == served().end()) return G_SOURCE_REMOVE;
    std::shared_ptr<BridgeServer> server = it->second.server;
    if (!server->writable()) {
      // The id is cleared first so stop_serving does not remove the very source that is returning
      // G_SOURCE_REMOVE.
      it->second.write_watch = 0;
      stop_serving(view);
      return G_SOURCE_REMOVE;
    }
    // Keeps watching while answers remain queued. Once the queue is empty the id is cleared, so a
    // later queued hook can add a fresh watch.
    if (server->has_queued()) return G_SOURCE_CONTINUE;
    it->second.write_watch = 0;
    return G_SOURCE_REMOVE;
  }, view);
}

// A new channel for the view's page, replacing any it had: the host keeps one end, the
// extension is sent the other.
UniqueFd open_channel(GtkApp& app, WebKitWebView* view) {
  UniqueFd ends[2];
  if (!channel::make_pair(ends)) return {};
  // Any earlier channel of the view is closed before the new one is stored.
  stop_serving(view);
  BridgeServer::Hooks hooks;
  // The channel serves calls only while the view belongs to a window and shows a page at kOrigin.
  hooks.serving = [&app, view] { return app.window_of_view(view) && shows_own_page(view); };
  hooks.route = [&app, view](PageCall call, std::function<void(InvokeReply)> answered) {
    Window* caller = app.window_of_view(view);
    call.window_label = caller ? caller->label : "";
    call.answer_room = answer_room_for(view);
    // Answered from the thread that finishes the call: the channel needs no main loop to write.
    app.route_anywhere(std::move(call), Responder(std::move(answered)));
  };
  // The queued hook may fire on any thread, so the write watch is added on the main loop, against
  // whichever server the view has by then.
  hooks.queued = [&app, view] {
    app.run_on_main([view] {
      auto it = served().find(view);
      if (it != served().end()) watch_writes(view, it->second.server.get());
    });
  };
  auto server = std::make_shared<BridgeServer>(buffers(), peer_of(view), std::move(ends[0]), std::move(hooks));
  Served entry{server};
  entry.read_watch = g_unix_fd_add(server->fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   [](int, GIOCondition, gpointer data) -> gboolean {
                                     auto* view = static_cast<WebKitWebView*>(data);
                                     auto it = served().find(view);
                                     if (it == served().end()) return G_SOURCE_REMOVE;
                                     // Held here: a call may end the channel while it is read.
                                     std::shared_ptr<BridgeServer> server = it->second.server;
                                     // Keeps reading while readable() reports the channel alive.
                                     // On hang-up, error or a failed read the channel is ended,
                                     // but only if it is still this view's current one.
                                     if (server->readable()) return G_SOURCE_CONTINUE;
                                     if (Served* still = served_by(view, server.get())) {
                                       still->read_watch = 0;
                                       stop_serving(view);
                                     }
                                     return G_SOURCE_REMOVE;
                                   },
                                   view);
  served()[view] = std::move(entry);
  // The extension's end, sent in the reply; the host's end now belongs to the server.
  return std::move(ends[1]);
}

}  // namespace

void load_bridge_extension(WebKitWebContext* context) {
  std::error_code error;
  std::string folder = executable_dir(error);
  // If the executable's folder cannot be found, no extension is loaded.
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
                     // Messages without the kivo-bridge: prefix return FALSE so other handlers can
                     // take them. Every bridge message gets a reply, and it is kRefused unless a
                     // channel was opened.
                     if (!name || !std::string_view(name).starts_with("kivo-bridge:")) return FALSE;
                     auto* app = static_cast<GtkApp*>(data);
                     // Only our own views, while they show our own page, get a channel.
                     UniqueFd end;
                     if (std::string_view(name) == bridge::kOpenChannel && app->window_of_view(view) &&
                         shows_own_page(view))
                       end = open_channel(*app, view);
                     if (end)
                       reply(message, bridge::kChannel, std::move(end));
                     else
                       reply(message, bridge::kRefused);
                     return TRUE;
                   }),
                   &app);
}

void forget_bridge_buffers(WebKitWebView* view) {
  stop_serving(view);
  buffers().forget(peer_of(view));
}

bool takes_shared_answers(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, bridge::kAnswerHeader) : nullptr;
  // A missing header, or any value other than "shared", means the page takes plain answers.
  return value && std::string_view(value) == "shared";
}

AnswerRoom answer_room_for(WebKitWebView* view) {
  // Only the view's number is kept: the room may be asked for after the view is gone.
  return [peer = peer_of(view)](std::size_t size) -> std::optional<RawBytes> {
    // Answers smaller than kSharedAnswerThreshold get no room and go the plain way.
    if (size < kSharedAnswerThreshold) return std::nullopt;
    return buffers().lend_answer_room(peer, size);
  };
}

std::optional<std::string> share_answer(WebKitWebView* view, const RawBytes& bytes) {
  // A null view, or bytes under the threshold, give nothing, so the answer goes plain.
  if (!view || bytes.size() < kSharedAnswerThreshold) return std::nullopt;
  std::optional<Handoff> handoff = buffers().hand_over(peer_of(view), bytes);
  // Copying into a newly lent buffer is only the fallback, used when the bytes are not room
  // already lent to this peer.
  if (!handoff) handoff = buffers().lend_answer(peer_of(view), bytes.data(), bytes.size());
  if (!handoff) return std::nullopt;
  return handoff_name(*handoff);
}

}  // namespace kivo::platform::gtk
