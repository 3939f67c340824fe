// Our module inside each web process: it gives our own page one object, `__kivoSharedMemory`,
// that moves raw bodies and large answers through shared memory instead of through the
// scheme's pipe. `call(command, bytes, answered, fail)` copies a body into a shared buffer (one
// the host lent back with an earlier answer, or a sealed memory file made here) and makes the
// call over the page's own channel to the host; `take(name, done, fail)` copies an answer out
// of a buffer and hands the lease back. Only the main frame of our own origin, in the page's
// own script world, ever sees the object.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge_channel.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/handoff.h"
#include "platform/huge_pages.h"

namespace {

using kivo::UniqueFd;
using kivo::platform::Handoff;
namespace bridge = kivo::platform::gtk::bridge;
namespace channel = kivo::platform::channel;

constexpr std::string_view kOwnPage = "kivo://localhost/";
constexpr const char* kGlobalName = "__kivoSharedMemory";
// Buffers the host lent back, kept for later bodies (the page may change its bytes as soon as
// a call returns, so each body is copied at once). They are sized by the largest body of late;
// above this size only one is kept, as each is a buffer of its own.
constexpr std::size_t kSpares = 2;
constexpr std::uint64_t kLargestPairedSpare = 32 << 20;
// Memory files made here grow in whole mebibytes, as the host's buffers do.
constexpr std::uint64_t kGrain = 1 << 20;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// One shared buffer as this process maps it. Shared by the calls whose bodies lie in it, so a
// mapping let go while a call is under way stays until its answer.
class Mapping {
 public:
  explicit Mapping(UniqueFd fd) : fd_(std::move(fd)) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_) munmap(data_, size_);
  }

  // Maps at least `wanted` bytes, again when the file has grown since.
  bool cover(std::uint64_t wanted) {
    if (data_ && size_ >= wanted) return true;
    struct stat info{};
    if (fstat(fd_.get(), &info) != 0 || info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) < wanted)
      return false;
    auto size = static_cast<std::size_t>(info.st_size);
    // Populated at once: the pages are mapped in one go rather than a fault per page.
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_.get(), 0);
    if (data == MAP_FAILED) return false;
    if (data_) munmap(data_, size_);
    data_ = static_cast<std::uint8_t*>(data);
    size_ = size;
    return true;
  }
  std::uint8_t* data() const { return data_; }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
using MappingPtr = std::shared_ptr<Mapping>;

// A sealed memory file of at least `size` bytes, mapped, for a body no spare could take.
MappingPtr make_buffer(std::uint64_t size) {
  UniqueFd fd(memfd_create("kivo-bridge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  const std::uint64_t capacity = (std::max<std::uint64_t>(size, 1) + kGrain - 1) / kGrain * kGrain;
  // Sealed before the host sees it: the file can then never shrink under a mapping, and no one
  // can add a seal that would stop the host writing answers into it.
  if (!fd || ftruncate(fd.get(), static_cast<off_t>(capacity)) != 0 ||
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return nullptr;
  auto mapping = std::make_shared<Mapping>(std::move(fd));
  if (!mapping->cover(capacity)) return nullptr;
  return mapping;
}

struct Spare {
  std::uint64_t buffer = 0;
  std::uint64_t lease = 0;
  std::uint64_t capacity = 0;
  gint64 lent_at = 0;  // monotonic, microseconds
};

// A page that has called and taken nothing for this long gives its spares back and lets go of
// its mappings: a page that has gone quiet needs no buffers held for it.
constexpr gint64 kQuietWhile = 10 * G_USEC_PER_SEC;
// A spare older than this goes back unused even while the page is busy, well before the host
// gives up on leases that stay out long (30 s).
constexpr gint64 kSpareLife = 20 * G_USEC_PER_SEC;

// A call on its way: its body lies in `body`.
struct Calling {
  Owned<JSCValue> answered, fail;
  MappingPtr body;
  std::size_t length = 0;
};

// An answer to be copied out of a buffer this process has not mapped yet.
struct Taking {
  Handoff handoff;
  Owned<JSCValue> done, fail;
};

enum class ChannelState { none, asking, open };

struct PageState {
  std::map<std::uint64_t, MappingPtr> mappings;  // by buffer
  std::vector<Spare> spares;
  std::uint64_t spare_size = 0;  // the largest body of late
  gint64 largest_at = 0;         // when that body came; monotonic, microseconds
  gint64 last_use = 0;           // the last call or take; monotonic, microseconds
  guint quiet_watch = 0;         // the timeout that gives spares back once the page is quiet

  channel::End end;
  ChannelState state = ChannelState::none;
  guint read_watch = 0, write_watch = 0;
  std::vector<channel::Message> waiting;  // made before the channel was there
  std::map<std::uint64_t, Calling> calls;
  std::map<std::uint64_t, Taking> takes;
  std::uint64_t next_id = 1;
};

WebKitWebExtension* extension_ = nullptr;
std::map<guint64, PageState> pages_;

PageState* page_state(guint64 page_id) {
  auto it = pages_.find(page_id);
  return it == pages_.end() ? nullptr : &it->second;
}

gpointer page_key(guint64 page_id) { return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(page_id)); }
guint64 page_of_key(gpointer data) { return static_cast<guint64>(reinterpret_cast<std::uintptr_t>(data)); }

void call(JSCValue* function, const char* text) {
  Owned<JSCValue> result(jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE));
}

void call(JSCValue* function, JSCValue* value) {
  Owned<JSCValue> result(jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

void call(JSCValue* function, const char* first, const char* second) {
  Owned<JSCValue> result(
      jsc_value_function_call(function, G_TYPE_STRING, first, G_TYPE_STRING, second, G_TYPE_NONE));
}

void call(JSCValue* function, const char* text, JSCValue* value) {
  Owned<JSCValue> result(jsc_value_function_call(function, G_TYPE_STRING, text, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

// A new ArrayBuffer holding a copy of the bytes. It is made by the engine, inside its own heap:
// a buffer over memory of ours is refused in a web process.
Owned<JSCValue> array_buffer(JSCContext* context, const std::uint8_t* bytes, std::size_t size) {
  Owned<JSCValue> array(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size));
  void* data = jsc_value_typed_array_get_data(array.get(), nullptr);
  kivo::platform::advise_huge_pages(data, size);
  if (size) std::memcpy(data, bytes, size);
  return Owned<JSCValue>(jsc_value_typed_array_get_buffer(array.get()));
}

// The body goes back with a failure, for the page to send the plain way.
void fail_call(Calling& calling, const char* reason) {
  Owned<JSCValue> snapshot = array_buffer(jsc_value_get_context(calling.fail.get()),
                                          calling.body ? calling.body->data() : nullptr, calling.body ? calling.length : 0);
  call(calling.fail.get(), reason, snapshot.get());
}

void open_channel(guint64 page_id);
void lose_channel(guint64 page_id);

void watch_writes(guint64 page_id, PageState& state) {
  if (state.write_watch || !state.end.has_queued()) return;
  state.write_watch = g_unix_fd_add(state.end.fd(), G_IO_OUT, [](int, GIOCondition, gpointer data) -> gboolean {
    guint64 page_id = page_of_key(data);
    PageState* state = page_state(page_id);
    if (!state) return G_SOURCE_REMOVE;
    if (!state->end.flush()) {
      state->write_watch = 0;
      lose_channel(page_id);
      return G_SOURCE_REMOVE;
    }
    if (state->end.has_queued()) return G_SOURCE_CONTINUE;
    state->write_watch = 0;
    return G_SOURCE_REMOVE;
  }, page_key(page_id));
}

// Sends now, or once the channel is there; a message for a channel that failed is dropped
// with it (its calls are failed by then).
void send(guint64 page_id, channel::Message message) {
  PageState* state = page_state(page_id);
  if (!state) return;
  if (state->state != ChannelState::open) {
    state->waiting.push_back(std::move(message));
    return open_channel(page_id);
  }
  if (!state->end.send(std::move(message))) return lose_channel(page_id);
  watch_writes(page_id, *state);
}

void release(guint64 page_id, std::uint64_t buffer, std::uint64_t lease) {
  PageState* state = page_state(page_id);
  // Without a channel the host has let go of the page's buffers already.
  if (!state || state->state != ChannelState::open) return;
  send(page_id, {channel::Kind::release, {buffer, lease}, {}, {}});
}

std::size_t spares_wanted(const PageState& state) { return state.spare_size > kLargestPairedSpare ? 1 : kSpares; }

// A buffer the host lent back, with an answer or after it: a spare for the next body. With an
// answer it is the call's own buffer, `made` (mapped here, so it comes without a descriptor);
// on its own it comes with one.
void keep_spare(guint64 page_id, PageState& state, Spare spare, const UniqueFd& fd, const MappingPtr& made) {
  if (!spare.buffer) return;
  MappingPtr& mapping = state.mappings[spare.buffer];
  if (!mapping) {
    if (made)
      mapping = made;
    else if (fd)
      mapping = std::make_shared<Mapping>(UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)));
  }
  if (!mapping || !mapping->cover(spare.capacity)) {
    state.mappings.erase(spare.buffer);
    return release(page_id, spare.buffer, spare.lease);
  }
  state.spares.push_back(spare);
  // The smallest go back first.
  std::sort(state.spares.begin(), state.spares.end(),
            [](const Spare& a, const Spare& b) { return a.capacity > b.capacity; });
  while (state.spares.size() > spares_wanted(state)) {
    Spare extra = state.spares.back();
    state.spares.pop_back();
    release(page_id, extra.buffer, extra.lease);
  }
}

void on_answer(guint64 page_id, PageState& state, channel::Message& message) {
  auto it = state.calls.find(message.number(0));
  if (it == state.calls.end()) return;
  Calling calling = std::move(it->second);
  state.calls.erase(it);
  keep_spare(page_id, state, {message.number(2), message.number(3), message.number(4), g_get_monotonic_time()},
             message.fd, calling.body);

  auto kind = static_cast<channel::AnswerKind>(message.number(1));
  JSCContext* context = jsc_value_get_context(calling.answered.get());
  const char* name = nullptr;
  switch (kind) {
    case channel::AnswerKind::refused:
      return fail_call(calling, message.payload.c_str());
    case channel::AnswerKind::bytes: {
      Owned<JSCValue> buffer = array_buffer(context, reinterpret_cast<const std::uint8_t*>(message.payload.data()),
                                            message.payload.size());
      return call(calling.answered.get(), "bytes", buffer.get());
    }
    case channel::AnswerKind::json: name = "json"; break;
    case channel::AnswerKind::error: name = "error"; break;
    case channel::AnswerKind::shared: name = "shared"; break;
    default:
      return call(calling.answered.get(), "error", "\"the host did not answer the call\"");
  }
  std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(message.payload.data(), static_cast<gssize>(message.payload.size())), g_free);
  Owned<JSCValue> text(jsc_value_new_string(context, valid.get()));
  call(calling.answered.get(), name, text.get());
}

// Copies an answer out of its buffer into a new ArrayBuffer and hands the lease back.
void deliver(guint64 page_id, Mapping& mapping, const Handoff& handoff, JSCValue* done) {
  Owned<JSCValue> buffer = array_buffer(jsc_value_get_context(done), mapping.data(), handoff.length);
  release(page_id, handoff.buffer, handoff.lease);
  call(done, buffer.get());
}

void on_descriptor(guint64 page_id, PageState& state, channel::Message& message) {
  auto it = state.takes.find(message.number(0));
  if (it == state.takes.end()) return;
  Taking taking = std::move(it->second);
  state.takes.erase(it);
  MappingPtr& mapping = state.mappings[taking.handoff.buffer];
  if (!mapping && message.fd) mapping = std::make_shared<Mapping>(std::move(message.fd));
  if (!mapping || !mapping->cover(taking.handoff.length)) {
    state.mappings.erase(taking.handoff.buffer);
    release(page_id, taking.handoff.buffer, taking.handoff.lease);
    return call(taking.fail.get(), "the shared answer cannot be read");
  }
  deliver(page_id, *mapping, taking.handoff, taking.done.get());
}

void stop_watching(PageState& state) {
  if (state.read_watch) g_source_remove(state.read_watch);
  if (state.write_watch) g_source_remove(state.write_watch);
  state.read_watch = state.write_watch = 0;
}

// The host closed the channel or refused one: every call and take under way fails, and what
// the host lent is the host's again.
void lose_channel(guint64 page_id) {
  PageState* state = page_state(page_id);
  if (!state) return;
  stop_watching(*state);
  state->end.close();
  state->state = ChannelState::none;
  state->spares.clear();
  state->mappings.clear();
  std::map<std::uint64_t, Calling> calls = std::move(state->calls);
  std::map<std::uint64_t, Taking> takes = std::move(state->takes);
  std::vector<channel::Message> waiting = std::move(state->waiting);
  state->calls.clear();
  state->takes.clear();
  state->waiting.clear();
  // A call whose body never left may still go the plain way; one the host had may have run.
  for (const channel::Message& message : waiting)
    if (message.kind == channel::Kind::call)
      if (auto it = calls.find(message.number(0)); it != calls.end()) {
        fail_call(it->second, "the host opened no channel");
        calls.erase(it);
      }
  for (auto& [id, calling] : calls) call(calling.answered.get(), "error", "\"the host did not answer the call\"");
  for (auto& [id, taking] : takes) call(taking.fail.get(), "the shared answer cannot be read");
}

gboolean on_readable(int, GIOCondition, gpointer data) {
  guint64 page_id = page_of_key(data);
  PageState* state = page_state(page_id);
  if (!state) return G_SOURCE_REMOVE;
  std::vector<channel::Message> messages;
  const bool more = state->end.drain(messages);
  for (channel::Message& message : messages) {
    state = page_state(page_id);
    if (!state || state->state != ChannelState::open) break;
    if (message.kind == channel::Kind::answer)
      on_answer(page_id, *state, message);
    else if (message.kind == channel::Kind::descriptor)
      on_descriptor(page_id, *state, message);
    else if (message.kind == channel::Kind::lend)
      keep_spare(page_id, *state, {message.number(0), message.number(1), message.number(2), g_get_monotonic_time()},
                 message.fd, nullptr);
  }
  state = page_state(page_id);
  if (!state || state->state != ChannelState::open) return G_SOURCE_REMOVE;
  if (more) return G_SOURCE_CONTINUE;
  state->read_watch = 0;
  lose_channel(page_id);
  return G_SOURCE_REMOVE;
}

void on_channel(GObject* source, GAsyncResult* result, gpointer data) {
  guint64 page_id = page_of_key(data);
  GError* raw = nullptr;
  Owned<WebKitUserMessage> reply(
      source ? webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw) : nullptr);
  std::unique_ptr<GError, ErrorFree> error(raw);
  PageState* state = page_state(page_id);
  if (!state || state->state != ChannelState::asking) return;
  UniqueFd fd;
  if (reply && std::string_view(webkit_user_message_get_name(reply.get())) == bridge::kChannel)
    if (GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get()); fds && g_unix_fd_list_get_length(fds) == 1)
      fd = UniqueFd(g_unix_fd_list_get(fds, 0, nullptr));
  if (!fd) return lose_channel(page_id);
  state->end = channel::End(std::move(fd));
  state->state = ChannelState::open;
  state->read_watch = g_unix_fd_add(state->end.fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                    on_readable, page_key(page_id));
  std::vector<channel::Message> waiting = std::move(state->waiting);
  state->waiting.clear();
  for (channel::Message& message : waiting) send(page_id, std::move(message));
}

// Asks the host for the page's channel once; calls made meanwhile wait for it.
void open_channel(guint64 page_id) {
  PageState* state = page_state(page_id);
  if (!state || state->state != ChannelState::none) return;
  WebKitWebPage* page = webkit_web_extension_get_page(extension_, page_id);
  if (!page) return;
  state->state = ChannelState::asking;
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(bridge::kOpenChannel, nullptr), nullptr,
                                       on_channel, page_key(page_id));
}

// Once a page has called and taken nothing for a quiet while, its spares go back and its
// mappings go, so the host can give the buffers' memory back to the system: a mapping kept here
// would hold the pages after the host let go of them. A buffer lent again later comes with its
// descriptor and is mapped anew.
void give_back_when_quiet(guint64 page_id, PageState& state) {
  if (state.quiet_watch) return;
  state.quiet_watch = g_timeout_add_seconds(
      kQuietWhile / G_USEC_PER_SEC,
      [](gpointer data) -> gboolean {
        guint64 page_id = page_of_key(data);
        PageState* state = page_state(page_id);
        if (!state) return G_SOURCE_REMOVE;
        if (g_get_monotonic_time() - state->last_use < kQuietWhile) return G_SOURCE_CONTINUE;
        std::vector<Spare> spares = std::move(state->spares);
        state->spares.clear();
        for (const Spare& spare : spares) release(page_id, spare.buffer, spare.lease);
        state->mappings.clear();
        state->spare_size = 0;
        state->quiet_watch = 0;
        return G_SOURCE_REMOVE;
      },
      page_key(page_id));
}

// call(command: string, bytes: Uint8Array, answered(kind, value), fail(reason, snapshot?:
// ArrayBuffer)). The bytes are copied into shared memory before call returns; fail means the
// call was not made, and the page may make it the plain way (with the snapshot when there is one).
void call_command(JSCValue* command, JSCValue* bytes, JSCValue* answered, JSCValue* fail, gpointer data) {
  guint64 page_id = page_of_key(data);
  PageState* state = page_state(page_id);
  if (!jsc_value_is_function(answered) || !jsc_value_is_function(fail)) return;
  if (!state || !jsc_value_is_string(command) || !jsc_value_is_typed_array(bytes) ||
      jsc_value_typed_array_get_type(bytes) != JSC_TYPED_ARRAY_UINT8)
    return call(fail, "call takes a command name and a Uint8Array");
  std::string name;
  {
    char* text = jsc_value_to_string(command);
    name = text ? text : "";
    g_free(text);
  }
  if (name.size() > channel::kMaxPayload) return call(fail, "the command's name is too long");
  gsize length = 0;
  auto* source = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &length));
  if (!source && length) return call(fail, "the bytes cannot be read");
  // Spares are sized for the largest body of late; after a quiet while they go back (see
  // give_back_when_quiet) and the next body sets the size anew.
  gint64 now = g_get_monotonic_time();
  if (length >= state->spare_size || now - state->largest_at >= kQuietWhile) {
    state->spare_size = length;
    state->largest_at = now;
  }
  state->last_use = now;
  give_back_when_quiet(page_id, *state);

  // The smallest spare that holds the body takes it now; spares too old go back to the host.
  std::vector<Spare> old;
  std::erase_if(state->spares, [&](const Spare& spare) {
    if (now - spare.lent_at < kSpareLife) return false;
    old.push_back(spare);
    return true;
  });
  for (const Spare& spare : old) release(page_id, spare.buffer, spare.lease);
  auto best = state->spares.end();
  for (auto it = state->spares.begin(); it != state->spares.end(); ++it)
    if (it->capacity >= length && (best == state->spares.end() || it->capacity < best->capacity)) best = it;

  const std::uint64_t id = state->next_id++;
  Calling calling;
  calling.answered.reset(JSC_VALUE(g_object_ref(answered)));
  calling.fail.reset(JSC_VALUE(g_object_ref(fail)));
  calling.length = length;
  channel::Message message{channel::Kind::call, {id, 0, 0, length}, std::move(name), {}};
  if (best != state->spares.end()) {
    Spare spare = *best;
    state->spares.erase(best);
    auto mapping = state->mappings.find(spare.buffer);
    if (mapping != state->mappings.end() && mapping->second->cover(spare.capacity)) {
      calling.body = mapping->second;
      message.numbers[1] = spare.buffer;
      message.numbers[2] = spare.lease;
    } else {
      release(page_id, spare.buffer, spare.lease);
    }
  }
  if (!calling.body) {
    // No spare holds it: a buffer of our own goes with the call, and comes back as a spare.
    calling.body = make_buffer(length);
    if (!calling.body) return call(fail, "no shared memory for the body");
    message.fd = UniqueFd(fcntl(calling.body->fd(), F_DUPFD_CLOEXEC, 0));
    if (!message.fd) return call(fail, "no shared memory for the body");
  }
  if (length) std::memcpy(calling.body->data(), source, length);
  state->calls.emplace(id, std::move(calling));
  send(page_id, std::move(message));
}

// take(name, done(ArrayBuffer), fail(reason))
void take(JSCValue* name, JSCValue* done, JSCValue* fail, gpointer data) {
  guint64 page_id = page_of_key(data);
  PageState* state = page_state(page_id);
  if (!jsc_value_is_function(done) || !jsc_value_is_function(fail)) return;
  std::optional<Handoff> handoff;
  if (jsc_value_is_string(name)) {
    char* text = jsc_value_to_string(name);
    handoff = kivo::platform::parse_handoff(text);
    g_free(text);
  }
  if (!state || !handoff) return call(fail, "not the name of a shared answer");
  state->last_use = g_get_monotonic_time();
  give_back_when_quiet(page_id, *state);
  auto mapping = state->mappings.find(handoff->buffer);
  if (mapping != state->mappings.end() && mapping->second->cover(handoff->length))
    return deliver(page_id, *mapping->second, *handoff, done);

  const std::uint64_t ticket = state->next_id++;
  Taking taking{*handoff, Owned<JSCValue>(JSC_VALUE(g_object_ref(done))), Owned<JSCValue>(JSC_VALUE(g_object_ref(fail)))};
  state->takes.emplace(ticket, std::move(taking));
  send(page_id, {channel::Kind::ask_descriptor, {ticket, handoff->buffer, handoff->lease}, {}, {}});
}

void define(JSCValue* object, const char* name, JSCValue* value) {
  // Neither writable, enumerable nor configurable: page script cannot swap it for its own.
  jsc_value_object_define_property_data(object, name, static_cast<JSCValuePropertyFlags>(0), value);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !std::string_view(uri).starts_with(kOwnPage)) return;
  guint64 page_id = webkit_web_page_get_id(page);
  if (!page_state(page_id)) return;
  gpointer data = page_key(page_id);

  Owned<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  Owned<JSCValue> object(jsc_value_new_object(context.get(), nullptr, nullptr));
  Owned<JSCValue> call_function(jsc_value_new_function(context.get(), "call", G_CALLBACK(call_command), data,
                                                       nullptr, G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                                       JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  Owned<JSCValue> take_function(jsc_value_new_function(context.get(), "take", G_CALLBACK(take), data, nullptr,
                                                       G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                                       JSC_TYPE_VALUE));
  define(object.get(), "call", call_function.get());
  define(object.get(), "take", take_function.get());
  Owned<JSCValue> global(jsc_context_get_global_object(context.get()));
  define(global.get(), kGlobalName, object.get());
  // The channel is asked for now, so the first call rarely waits for it.
  open_channel(page_id);
}

void on_page_gone(gpointer data, GObject*) {
  auto it = pages_.find(page_of_key(data));
  if (it == pages_.end()) return;
  if (it->second.quiet_watch) g_source_remove(it->second.quiet_watch);
  stop_watching(it->second);
  pages_.erase(it);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  guint64 page_id = webkit_web_page_get_id(page);
  pages_.try_emplace(page_id);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, page_key(page_id));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  extension_ = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  // The default world is the page's own; worlds made for other scripts never get the object.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
