// The user messages between our web-process extension and the host that lend shared buffers and
// carry the calls with bodies in them, and the scheme headers of answers that name a buffer.
// Shared by both sides so they cannot drift apart.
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
// Extension -> host, "(sttt)" command, buffer, lease, length: the page calls the command with the
// raw body it wrote under that lease. Answered by kAnswer "(say)" kind and payload: "json" and the
// answer's JSON text, "error" and the error as a JSON string, "shared" and the handoff name of a
// raw answer in a buffer lent to the page, "bytes" and a raw answer; or by kRefused.
inline constexpr const char* kCall = "kivo-bridge:call";
inline constexpr const char* kAnswer = "kivo-bridge:answer";
inline constexpr const char* kRefused = "kivo-bridge:refused";

// Request header: the page can take a raw answer from a shared buffer.
inline constexpr const char* kAnswerHeader = "Kivo-Answer";
// Response content type: the body is the handoff name of a raw answer in a shared buffer.
inline constexpr const char* kSharedAnswerType = "application/x-kivo-shared";

}  // namespace kivo::platform::gtk::bridge
