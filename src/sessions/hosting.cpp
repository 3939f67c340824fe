/*
 * Starts hosting a session. host_session takes the first port in the allowed range that listens,
 * makes a key, starts an accept thread, and records the stop flag and peer table in the session
 * slot. Each accepted connection gets its own thread, which reads and judges the hello within a
 * time limit and answers it. On a welcome that thread spawns a writer, joins the peer table and
 * pumps messages until the connection ends. The threads share the stop flag, peer table, id
 * counter and pending-hello count through shared_ptrs in HostShared, so these live as long as any
 * holder does.
 */
#include "sessions/hosting.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <thread>

#include "platform/base/invariant.h"
#include "sessions/framing.h"
#include "sessions/handshake.h"
#include "sessions/probe.h"
#include "sessions/relay.h"
#include "sessions/session_commands.h"
#include "sessions/session_slot.h"
#include "sessions/session_threads.h"

namespace kivo {

namespace {

constexpr int kListenBacklog = 128;
constexpr auto kIdlePoll = std::chrono::milliseconds(50);
constexpr auto kErrorPause = std::chrono::milliseconds(200);

// What the accept thread and every connection thread share with the slot.
struct HostShared {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<PeerTable> peers;
  std::shared_ptr<std::atomic<std::uint32_t>> next_peer_id;
  // Connections accepted but not yet past their hello; accept_loop counts one up before starting a
  // thread, and that thread's PendingHello counts it down.
  std::shared_ptr<std::atomic<std::uint32_t>> pending_hellos;
  std::string key;  // each thread holds its own copy
  std::chrono::milliseconds hello_wait;
  platform::AppHandle* app;
};

// Counts one connection in the hello phase; leaves it exactly once.
class PendingHello {
 public:
  explicit PendingHello(std::shared_ptr<std::atomic<std::uint32_t>> count) : count_(std::move(count)) {}
  PendingHello(const PendingHello&) = delete;
  PendingHello& operator=(const PendingHello&) = delete;
  ~PendingHello() { leave(); }
  void leave() {
    // exchange empties count_ before the decrement, so a later leave() or the destructor does
    // nothing.
    if (count_) std::exchange(count_, nullptr)->fetch_sub(1);
  }

 private:
  std::shared_ptr<std::atomic<std::uint32_t>> count_;
};

std::uint64_t random_u64() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<char*>(&value);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop continues until all eight bytes are
  // filled.
  while (got < sizeof value) {
    ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_invariant("the system's random source failed: " + system_error_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return value;
}

Result<SocketHandle> listen_on(std::uint16_t port) {
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Failure{system_error_text(errno)};
  // Lets a new session take a port whose old connections still linger in TIME_WAIT; a port
  // another socket listens on still fails to bind.
  int on = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(socket.get(), kListenBacklog) < 0)
    return Failure{system_error_text(errno)};
  return socket;
}

void handle_hello(HostShared shared, SocketHandle socket) {
  PendingHello pending(shared.pending_hellos);
  int fd = socket.get();
  set_no_delay(fd);
  // The receive limit bounds how long a silent connection can hold one of the pending-hello
  // places.
  if (set_blocking(fd, true) || set_receive_limit(fd, shared.hello_wait)) return;

  auto hello = read_frame(fd, HELLO_LIMIT);
  if (std::holds_alternative<Failure>(hello)) return;  // dropped without an answer

  HelloVerdict verdict = judge_hello(std::get<std::string>(hello), shared.key, *shared.stop, *shared.next_peer_id);
  if (std::holds_alternative<Refusal>(verdict)) {
    write_frame(fd, answer_text(verdict));
    socket.shut_down();
    return;
  }
  PeerId id = std::get<Welcome>(verdict).id;
  if (write_frame(fd, answer_text(verdict))) return;  // the number stays used
  // The hello's time limit is lifted so that it does not cut off the message pump's later reads.
  if (set_receive_limit(fd, std::nullopt)) return;
  // From here the connection no longer counts against MAX_PENDING_HELLOS, though it stays open.
  pending.leave();

  // The writer thread gets its own handle to the same connection, while this thread keeps the
  // original for reading.
  auto writer_handle = socket.duplicate();
  if (std::holds_alternative<Failure>(writer_handle)) return;
  auto spawned = spawn_writer(std::move(std::get<SocketHandle>(writer_handle)));
  if (std::holds_alternative<Failure>(spawned)) return;
  std::optional<Peer> peer = std::move(std::get<Peer>(spawned));

  shared.peers->insert(id, *peer);
  if (shared.stop->load()) {
    // Welcomed while the host was leaving, after its connections were shut down: end this
    // one too rather than keep a guest the page never hears of.
    peer->shut_down();
  } else {
    emit_peer_event(*shared.app, "kivos:joined", id);
  }

  pump_messages(*shared.app, std::move(socket), id);

  shared.peers->remove(id);
  peer.reset();  // the writer ends once no copy of the peer is left
  if (!shared.stop->load()) emit_peer_event(*shared.app, "kivos:left", id);
}

void accept_loop(HostShared shared, SocketHandle listener) {
  while (!shared.stop->load()) {
    int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // The listener is non-blocking, so with nothing waiting accept fails with EAGAIN and the
      // loop sleeps briefly before checking stop again; other errors wait longer.
      std::this_thread::sleep_for(errno == EAGAIN || errno == EWOULDBLOCK ? kIdlePoll : kErrorPause);
      continue;
    }
    SocketHandle connection(fd);
    // fetch_add returns the count before this connection. If that count already reached the
    // maximum, it is put back and the connection is closed unanswered.
    if (shared.pending_hellos->fetch_add(1) >= MAX_PENDING_HELLOS) {
      shared.pending_hellos->fetch_sub(1);
      connection.shut_down();
      continue;
    }
    // The socket is held in a shared_ptr, so the lambda captures a copyable handle, and the thread
    // moves the socket out when it runs.
    start_session_thread("kivos-hello", [shared, handle = std::make_shared<SocketHandle>(std::move(connection))] {
      handle_hello(shared, std::move(*handle));
    });
  }
}

}  // namespace

std::string hosting_info_json(const HostingInfo& info) {
  // ordered_json keeps the keys in insertion order, and each absent optional is written as null.
  nlohmann::ordered_json json;
  json["port"] = info.port;
  json["key"] = info.key;
  json["lan"] = info.lan ? nlohmann::ordered_json(*info.lan) : nullptr;
  json["public"] = info.public_address ? nlohmann::ordered_json(*info.public_address) : nullptr;
  json["router"] = info.router ? nlohmann::ordered_json(*info.router) : nullptr;
  return json.dump();
}

std::string make_session_key() {
  std::string key;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t number = random_u64();
    for (int k = 0; k < 8; ++k) {
      // Each character is one digit of the random number in base KEY_ALPHABET.size(), lowest digit
      // first; two numbers of eight characters each make a 16-character key.
      key += KEY_ALPHABET[number % KEY_ALPHABET.size()];
      number /= KEY_ALPHABET.size();
    }
  }
  return key;
}

Result<HostingInfo> host_session(platform::AppHandle& app, const HostOptions& options) {
  // Any earlier session is ended first.
  leave_session();

  SocketHandle listener;
  std::uint16_t port = 0;
  std::string last_error;
  // The loop stops at the first port that listens; last_error keeps only the most recent failure,
  // which is reported if no port listens.
  for (unsigned candidate = FIRST_PORT; candidate <= LAST_PORT && !listener.valid(); ++candidate) {
    auto listening = listen_on(static_cast<std::uint16_t>(candidate));
    if (auto* failed = std::get_if<Failure>(&listening)) {
      last_error = failed->text;
    } else {
      listener = std::move(std::get<SocketHandle>(listening));
      port = static_cast<std::uint16_t>(candidate);
    }
  }
  if (!listener.valid())
    return Failure{"could not listen on any port from " + std::to_string(FIRST_PORT) + " to " +
                   std::to_string(LAST_PORT) + ": " + last_error};
  // accept_loop needs a non-blocking listener so that it wakes up and sees the stop flag.
  if (auto failed = set_blocking(listener.get(), false)) return Failure{"could not listen: " + failed->text};

  HostingInfo info;
  info.port = port;
  info.key = make_session_key();
  info.lan = lan_address();
  RouterOutcome router = open_router_port(info.port, options.gateway_search);
  info.public_address = router.public_address;
  info.router = router.router;

  // Peer ids start at 1, and the pending count starts at 0.
  HostShared shared{std::make_shared<std::atomic<bool>>(false),
                    std::make_shared<PeerTable>(),
                    std::make_shared<std::atomic<std::uint32_t>>(1),
                    std::make_shared<std::atomic<std::uint32_t>>(0),
                    info.key,
                    options.hello_wait,
                    &app};
  start_session_thread("kivos-accept", [shared, handle = std::make_shared<SocketHandle>(std::move(listener))] {
    accept_loop(shared, std::move(*handle));
  });

  // The slot gets the same stop flag and peer table that the threads share, along with whether the
  // router mapped the port.
  store_session(SessionSlot{shared.stop, shared.peers, router.mapped() ? SessionMode::Mapped : SessionMode::Unmapped,
                            info.port});
  return info;
}

}  // namespace kivo
