// Our module inside each web process: it gives our own page one object, `__kivoSharedMemory`,
// that moves large bodies and answers through the host's shared buffers instead of through the
// scheme's pipe. `call(command, bytes, answered, fail)` copies a body into a buffer the host lent
// and makes the call with a message straight to the host, which skips the scheme's round trip
// through the network process; `take(name, done, fail)` copies an answer out of a buffer and
// hands the lease back. Only the main frame of our own origin, in the page's own script world,
// ever sees the object.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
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

#include "platform/gtk/bridge_messages.h"
#include "platform/handoff.h"
#include "platform/huge_pages.h"

namespace {

using kivo::platform::Handoff;
namespace bridge = kivo::platform::gtk::bridge;

constexpr std::string_view kOwnPage = "kivo://localhost/";
constexpr const char* kGlobalName = "__kivoSharedMemory";
// Bodies lent ahead of time, so a call copies at once into pages already in place (the page may
// change its bytes as soon as the call returns, as it may with a plain body). Spares are sized
// for the largest body of late; above this size there is only one, as each is a buffer of its own.
constexpr std::size_t kSpares = 2;
constexpr std::uint64_t kLargestPairedSpare = 32 << 20;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// One host buffer as this process maps it.
class Mapping {
 public:
  explicit Mapping(int fd) : fd_(fd) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_) munmap(data_, size_);
    if (fd_ >= 0) close(fd_);
  }

  // Maps at least `wanted` bytes, again when the host has grown the file since.
  bool cover(std::uint64_t wanted) {
    if (data_ && size_ >= wanted) return true;
    struct stat info{};
    if (fstat(fd_, &info) != 0 || info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) < wanted) return false;
    auto size = static_cast<std::size_t>(info.st_size);
    // Populated at once: the host's pages are mapped in one go rather than a fault per page.
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (data == MAP_FAILED) return false;
    if (data_) munmap(data_, size_);
    data_ = static_cast<std::uint8_t*>(data);
    size_ = size;
    return true;
  }
  std::uint8_t* data() const { return data_; }

 private:
  int fd_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Spare {
  std::uint64_t buffer = 0;
  std::uint64_t lease = 0;
  std::uint64_t capacity = 0;
  gint64 lent_at = 0;  // monotonic, microseconds
};

// A spare older than this goes back unused: the host gives up on leases that stay out long, and
// a page that has gone quiet needs no buffers held for it.
constexpr gint64 kSpareLife = 10 * G_USEC_PER_SEC;

struct PageState {
  std::map<std::uint64_t, std::unique_ptr<Mapping>> mappings;  // by buffer
  std::vector<Spare> spares;
  std::size_t asking = 0;        // spares on their way
  std::uint64_t spare_size = 0;  // the largest body of late
  gint64 largest_at = 0;         // when that body came; monotonic, microseconds
  gint64 last_use = 0;           // the last call or take; monotonic, microseconds
  guint quiet_watch = 0;         // the timeout that gives spares back once the page is quiet
};

WebKitWebExtension* extension_ = nullptr;
std::map<guint64, PageState> pages_;

PageState* page_state(guint64 page_id) {
  auto it = pages_.find(page_id);
  return it == pages_.end() ? nullptr : &it->second;
}

WebKitWebPage* page_of(guint64 page_id) { return webkit_web_extension_get_page(extension_, page_id); }

// The buffer's mapping, made from the descriptor in a host message when this is the first.
Mapping* adopt(PageState& state, std::uint64_t buffer, WebKitUserMessage* message) {
  if (auto it = state.mappings.find(buffer); it != state.mappings.end()) return it->second.get();
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return nullptr;
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return nullptr;
  return state.mappings.emplace(buffer, std::make_unique<Mapping>(fd)).first->second.get();
}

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

void send(guint64 page_id, const char* name, GVariant* parameters, GAsyncReadyCallback done, gpointer data) {
  WebKitWebPage* page = page_of(page_id);
  if (!page) {
    g_variant_unref(g_variant_ref_sink(parameters));
    if (done) done(nullptr, nullptr, data);
    return;
  }
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr, done, data);
}

// The host's reply to a message; null when there was none (the page went, or the host failed).
Owned<WebKitUserMessage> reply_of(GObject* source, GAsyncResult* result) {
  if (!source || !result) return nullptr;
  GError* raw = nullptr;
  Owned<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw));
  std::unique_ptr<GError, ErrorFree> error(raw);
  return reply;
}

void release(guint64 page_id, std::uint64_t buffer, std::uint64_t lease) {
  send(page_id, bridge::kRelease, g_variant_new("(tt)", buffer, lease), nullptr, nullptr);
}

// A call whose body lies in a lent buffer, on its way to the host.
struct Calling {
  Owned<JSCValue> answered;
};

// A lend on its way: a spare for later, or the body of a call that found no spare.
struct Lending {
  guint64 page_id = 0;
  std::string command;
  std::vector<std::uint8_t> body;  // a snapshot of the page's bytes, taken at the call
  Owned<JSCValue> answered, fail;  // none for a spare
};

void ask_for_spares(guint64 page_id);

// The host's answer: answered(kind, value) with "json" and JSON text, "error" and the error as
// JSON text, "shared" and the handoff name of a raw answer, or "bytes" and an ArrayBuffer.
void on_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Calling> calling(static_cast<Calling*>(data));
  Owned<WebKitUserMessage> reply = reply_of(source, result);
  GVariant* parameters = nullptr;
  if (reply && std::string_view(webkit_user_message_get_name(reply.get())) == bridge::kAnswer)
    parameters = webkit_user_message_get_parameters(reply.get());
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(say)")))
    return call(calling->answered.get(), "error", "\"the host did not answer the call\"");
  const char* kind = nullptr;
  GVariant* payload = nullptr;
  g_variant_get(parameters, "(&s@ay)", &kind, &payload);
  gsize size = 0;
  auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(payload, &size, 1));
  JSCContext* context = jsc_value_get_context(calling->answered.get());
  if (std::string_view(kind) == "bytes") {
    Owned<JSCValue> buffer = array_buffer(context, bytes, size);
    call(calling->answered.get(), kind, buffer.get());
  } else {
    // Text the host made valid UTF-8.
    GBytes* utf8 = g_variant_get_data_as_bytes(payload);
    Owned<JSCValue> text(jsc_value_new_string_from_bytes(context, utf8));
    g_bytes_unref(utf8);
    call(calling->answered.get(), kind, text.get());
  }
  g_variant_unref(payload);
}

void send_call(guint64 page_id, const std::string& command, const Handoff& handoff, JSCValue* answered) {
  auto calling = std::make_unique<Calling>();
  calling->answered.reset(JSC_VALUE(g_object_ref(answered)));
  send(page_id, bridge::kCall,
       g_variant_new("(sttt)", command.c_str(), handoff.buffer, handoff.lease, handoff.length), on_answered,
       calling.release());
}

void on_lent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Lending> lending(static_cast<Lending*>(data));
  Owned<WebKitUserMessage> reply = reply_of(source, result);
  PageState* state = page_state(lending->page_id);
  const bool spare = !lending->answered;
  if (state && spare) state->asking--;

  Spare lent;
  Mapping* mapping = nullptr;
  if (state && reply && std::string_view(webkit_user_message_get_name(reply.get())) == bridge::kLent) {
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ttt)"))) {
      g_variant_get(parameters, "(ttt)", &lent.buffer, &lent.lease, &lent.capacity);
      mapping = adopt(*state, lent.buffer, reply.get());
      if (mapping && !mapping->cover(lent.capacity)) mapping = nullptr;
    }
  }
  if (mapping && spare) {
    lent.lent_at = g_get_monotonic_time();
    state->spares.push_back(lent);
    return;
  }
  if (!mapping || lent.capacity < lending->body.size()) {
    if (lent.lease) release(lending->page_id, lent.buffer, lent.lease);
    if (spare) return;
    // The snapshot goes back with the failure, for the page to send the plain way.
    Owned<JSCValue> snapshot =
        array_buffer(jsc_value_get_context(lending->fail.get()), lending->body.data(), lending->body.size());
    return call(lending->fail.get(), "the host lent no shared buffer", snapshot.get());
  }
  std::memcpy(mapping->data(), lending->body.data(), lending->body.size());
  send_call(lending->page_id, lending->command, {lent.buffer, lent.lease, lending->body.size()},
            lending->answered.get());
  ask_for_spares(lending->page_id);
}

std::size_t spares_wanted(const PageState& state) { return state.spare_size > kLargestPairedSpare ? 1 : kSpares; }

void ask_for_spares(guint64 page_id) {
  PageState* state = page_state(page_id);
  while (state && state->spares.size() + state->asking < spares_wanted(*state)) {
    state->asking++;
    auto lending = std::make_unique<Lending>();
    lending->page_id = page_id;
    send(page_id, bridge::kLend, g_variant_new("(t)", state->spare_size), on_lent, lending.release());
    state = page_state(page_id);
  }
}

// Once a page has called and taken nothing for a spare's life, its spares go back and its
// mappings go, so the host can give the buffers' memory back to the system: a mapping kept here
// would hold the pages after the host let go of them. A buffer lent again later comes with its
// descriptor and is mapped anew.
void give_back_when_quiet(guint64 page_id, PageState& state) {
  if (state.quiet_watch) return;
  state.quiet_watch = g_timeout_add_seconds(
      kSpareLife / G_USEC_PER_SEC,
      [](gpointer data) -> gboolean {
        auto page_id = static_cast<guint64>(reinterpret_cast<std::uintptr_t>(data));
        PageState* state = page_state(page_id);
        if (!state) return G_SOURCE_REMOVE;
        if (g_get_monotonic_time() - state->last_use < kSpareLife) return G_SOURCE_CONTINUE;
        for (const Spare& spare : state->spares) release(page_id, spare.buffer, spare.lease);
        state->spares.clear();
        state->mappings.clear();
        state->spare_size = 0;
        state->quiet_watch = 0;
        return G_SOURCE_REMOVE;
      },
      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(page_id)));
}

// call(command: string, bytes: Uint8Array, answered(kind, value), fail(reason, snapshot?:
// ArrayBuffer)). The bytes are read before call returns, into a spare buffer or a snapshot; fail
// means the call was not made, and the page may make it the plain way.
void call_command(JSCValue* command, JSCValue* bytes, JSCValue* answered, JSCValue* fail, gpointer data) {
  auto page_id = static_cast<guint64>(reinterpret_cast<std::uintptr_t>(data));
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
  gsize length = 0;
  auto* source = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &length));
  if (!source && length) return call(fail, "the bytes cannot be read");
  // Spares are sized for the largest body of late; after a quiet while they go back (see
  // give_back_when_quiet) and the next body sets the size anew.
  gint64 now = g_get_monotonic_time();
  if (length >= state->spare_size || now - state->largest_at >= kSpareLife) {
    state->spare_size = length;
    state->largest_at = now;
  }
  state->last_use = now;
  give_back_when_quiet(page_id, *state);

  // The smallest spare that holds the body takes it now; spares too small or too old go back to
  // the host, which can grow their buffers for the next lend.
  std::erase_if(state->spares, [&](const Spare& spare) {
    if (now - spare.lent_at < kSpareLife) return false;
    release(page_id, spare.buffer, spare.lease);
    return true;
  });
  auto best = state->spares.end();
  for (auto it = state->spares.begin(); it != state->spares.end(); ++it)
    if (it->capacity >= length && (best == state->spares.end() || it->capacity < best->capacity)) best = it;
  if (best != state->spares.end()) {
    Spare spare = *best;
    state->spares.erase(best);
    auto mapping = state->mappings.find(spare.buffer);
    if (mapping != state->mappings.end() && mapping->second->cover(spare.capacity)) {
      std::memcpy(mapping->second->data(), source, length);
      send_call(page_id, name, {spare.buffer, spare.lease, length}, answered);
      return ask_for_spares(page_id);
    }
    release(page_id, spare.buffer, spare.lease);
  }
  for (const Spare& small : state->spares) release(page_id, small.buffer, small.lease);
  state->spares.clear();

  auto lending = std::make_unique<Lending>();
  lending->page_id = page_id;
  lending->command = std::move(name);
  lending->body.reserve(length);
  kivo::platform::advise_huge_pages(lending->body.data(), length);
  lending->body.assign(source, source + length);
  lending->answered.reset(JSC_VALUE(g_object_ref(answered)));
  lending->fail.reset(JSC_VALUE(g_object_ref(fail)));
  send(page_id, bridge::kLend, g_variant_new("(t)", static_cast<guint64>(length)), on_lent, lending.release());
}

// Copies an answer out of its buffer into a new ArrayBuffer and hands the lease back.
void deliver(guint64 page_id, Mapping& mapping, const Handoff& handoff, JSCValue* done) {
  Owned<JSCValue> buffer = array_buffer(jsc_value_get_context(done), mapping.data(), handoff.length);
  release(page_id, handoff.buffer, handoff.lease);
  call(done, buffer.get());
}

struct Taking {
  guint64 page_id = 0;
  Handoff handoff;
  Owned<JSCValue> done, fail;
};

void on_descriptor(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Taking> taking(static_cast<Taking*>(data));
  Owned<WebKitUserMessage> reply = reply_of(source, result);
  PageState* state = page_state(taking->page_id);
  Mapping* mapping = nullptr;
  if (state && reply && std::string_view(webkit_user_message_get_name(reply.get())) == bridge::kDescriptor)
    mapping = adopt(*state, taking->handoff.buffer, reply.get());
  if (!mapping || !mapping->cover(taking->handoff.length)) {
    release(taking->page_id, taking->handoff.buffer, taking->handoff.lease);
    return call(taking->fail.get(), "the shared answer cannot be read");
  }
  deliver(taking->page_id, *mapping, taking->handoff, taking->done.get());
}

// take(name, done(ArrayBuffer), fail(reason))
void take(JSCValue* name, JSCValue* done, JSCValue* fail, gpointer data) {
  auto page_id = static_cast<guint64>(reinterpret_cast<std::uintptr_t>(data));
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

  auto taking = std::make_unique<Taking>();
  taking->page_id = page_id;
  taking->handoff = *handoff;
  taking->done.reset(JSC_VALUE(g_object_ref(done)));
  taking->fail.reset(JSC_VALUE(g_object_ref(fail)));
  send(page_id, bridge::kAskDescriptor, g_variant_new("(tt)", handoff->buffer, handoff->lease), on_descriptor,
       taking.release());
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
  gpointer data = reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(page_id));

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
}

void on_page_gone(gpointer data, GObject*) {
  auto it = pages_.find(static_cast<guint64>(reinterpret_cast<std::uintptr_t>(data)));
  if (it == pages_.end()) return;
  if (it->second.quiet_watch) g_source_remove(it->second.quiet_watch);
  pages_.erase(it);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  guint64 page_id = webkit_web_page_get_id(page);
  pages_.try_emplace(page_id);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(page_id)));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  extension_ = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  // The default world is the page's own; worlds made for other scripts never get the object.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
