// The user messages between our web-process extension and the host that lend shared buffers,
// and the scheme headers that name them. Shared by both sides so they cannot drift apart.
#pragma once

namespace kivo::platform::gtk::bridge {

// Extension -> host, "(t)" size: lend a buffer for a body of at least this size. Answered by
// kLent "(ttt)" buffer, lease, capacity with the buffer's descriptor, or by kRefused.
inline constexpr const char* kLend = "kivo-bridge:lend";
inline constexpr const char* kLent = "kivo-bridge:lent";
// Extension -> host, "(tt)" buffer, lease: the descriptor of a buffer holding an answer.
// Answered by kDescriptor with the descriptor, or by kRefused.
inline constexpr const char* kAskDescriptor = "kivo-bridge:ask-descriptor";
inline constexpr const char* kDescriptor = "kivo-bridge:descriptor";
// Extension -> host, "(tt)" buffer, lease: the page is done with that lease.
inline constexpr const char* kRelease = "kivo-bridge:release";
inline constexpr const char* kRefused = "kivo-bridge:refused";

// Request header: the raw body lies in a lent buffer under this handoff name.
inline constexpr const char* kBodyHeader = "Kivo-Body";
// Request header: the page can take a raw answer from a shared buffer.
inline constexpr const char* kAnswerHeader = "Kivo-Answer";
// Response content type: the body is the handoff name of a raw answer in a shared buffer.
inline constexpr const char* kSharedAnswerType = "application/x-kivo-shared";
// Response header on the error of a handoff the host refused: the page may send the plain body.
inline constexpr const char* kRefusedHeader = "Kivo-Handoff";

}  // namespace kivo::platform::gtk::bridge
