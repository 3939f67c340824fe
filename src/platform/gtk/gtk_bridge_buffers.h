// Large bodies and answers of page calls through shared buffers, the host's half: a channel
// of its own to our web-process extension in each of our views, which carries the page's raw
// calls with their bodies in shared buffers, and large raw answers of plain calls handed back
// the same way. Every call that cannot go this way goes the plain way.
#pragma once

#include <optional>
#include <string>

#include "platform/bridge_server.h"
#include "platform/gtk/gtk_app.h"

namespace kivo::platform::gtk {

// Has WebKit load our extension from the folder "web-extensions" beside the executable.
void load_bridge_extension(WebKitWebContext* context);

// Hands our extension in one of our views, while it shows our own page, the channel over which
// its page's raw calls, their answers and the leases of shared buffers travel.
void serve_bridge_messages(GtkApp& app, WebKitWebView* view);

// Frees the buffers lent to a view that is gone.
void forget_bridge_buffers(WebKitWebView* view);

// Whether the page that made this call can take a raw answer from a shared buffer.
bool takes_shared_answers(WebKitURISchemeRequest* request);

// Room for the raw answers of a call from the view, lent out of its shared buffers when they are
// large enough to go that way.
AnswerRoom answer_room_for(WebKitWebView* view);

// The handoff name of a raw answer for the view: room lent for it is handed over as it is, other
// bytes are copied into a buffer lent to the view; nothing when no buffer can be had.
std::optional<std::string> share_answer(WebKitWebView* view, const RawBytes& bytes);

}  // namespace kivo::platform::gtk
