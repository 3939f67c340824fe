// The user messages between our web-process extension and the host that hand the extension
// its page's channel (see platform/bridge_channel.h), and the scheme headers of answers that
// name a shared buffer. Shared by both sides so they cannot drift apart.
#pragma once

namespace kivo::platform::gtk::bridge {

// Extension -> host, no parameters: open a channel for this page. Answered by kChannel with the
// extension's end as the one descriptor, or by kRefused.
inline constexpr const char* kOpenChannel = "kivo-bridge:open-channel";
inline constexpr const char* kChannel = "kivo-bridge:channel";
inline constexpr const char* kRefused = "kivo-bridge:refused";

// Request header: the page can take a raw answer from a shared buffer.
inline constexpr const char* kAnswerHeader = "Kivo-Answer";
// Response content type: the body is the handoff name of a raw answer in a shared buffer.
inline constexpr const char* kSharedAnswerType = "application/x-kivo-shared";

}  // namespace kivo::platform::gtk::bridge
