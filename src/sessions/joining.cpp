/*
 * Joins a hosted session: it ends any current session, connects to the host within a time limit,
 * sends the hello carrying the key and reads one answer frame. It then splits the connection into
 * two threads. A writer thread gets the queued bodies through spawn_writer. A reader thread pumps
 * received frames into events. The host is stored as peer 0 in a fresh table, and the session is
 * saved with its stop flag. Every step that fails returns its Failure before anything is stored.
 */
#include "sessions/joining.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>

#include "sessions/framing.h"
#include "sessions/relay.h"
#include "sessions/session_commands.h"
#include "sessions/session_slot.h"
#include "sessions/session_threads.h"

namespace kivo {

namespace {

constexpr const char* kExampleAddress = "192.0.2.10:47017";

// Connects within `limit`; answers the failure's text ("connection timed out" when it ran out).
Result<SocketHandle> connect_within(const sockaddr_storage& address, std::chrono::milliseconds limit) {
  // Non-blocking, so connect returns at once and poll alone bounds the wait.
  SocketHandle socket(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return Failure{system_error_text(errno)};
  socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) < 0) {
    // EINPROGRESS is how a non-blocking connect starts; any other errno fails right away.
    if (errno != EINPROGRESS) return Failure{system_error_text(errno)};
    pollfd waiting{socket.get(), POLLOUT, 0};
    int ready;
    do {
      // After an interruption by a signal, poll is called again with the whole limit.
      ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return Failure{system_error_text(errno)};
    if (ready == 0) return Failure{"connection timed out"};
    int error = 0;
    socklen_t error_length = sizeof error;
    // A writable socket only says the attempt finished; SO_ERROR holds its outcome, and 0 means
    // connected.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &error_length) < 0)
      return Failure{system_error_text(errno)};
    if (error != 0) return Failure{system_error_text(error)};
  }
  // From here reads and writes wait; the caller bounds the answer's reads with a receive limit.
  if (auto failed = set_blocking(socket.get(), true)) return *failed;
  return socket;
}

void guest_reader(platform::AppHandle& app, SocketHandle socket, std::shared_ptr<std::atomic<bool>> stop) {
  pump_messages(app, std::move(socket), 0);
  // The flag tells a leave apart from a lost connection: only while it is still false does the
  // page hear kivos:closed.
  if (!stop->load()) app.emit_all("kivos:closed", nlohmann::json{{"reason", "the host went away"}});
}

}  // namespace

Result<PeerId> join_session(platform::AppHandle& app, const std::string& address, const std::string& key,
                            const JoinOptions& options) {
  // Runs before the address is checked, so even a failed join leaves this computer in no session.
  leave_session();

  auto host = parse_socket_address(address);
  if (!host)
    return Failure{"\"" + address + "\" is not an address - it should look like " + kExampleAddress};

  auto connected = connect_within(*host, options.connect_wait);
  if (auto* failed = std::get_if<Failure>(&connected))
    return Failure{"nobody answered at " + address + " (" + failed->text +
                   "). Is the host still hosting, and is the way in open?"};
  SocketHandle socket = std::move(std::get<SocketHandle>(connected));
  set_no_delay(socket.get());
  // Each read of the answer waits at most answer_wait, so a silent host fails the join instead of
  // hanging it.
  if (auto failed = set_receive_limit(socket.get(), options.answer_wait)) return *failed;

  if (auto failed = write_frame(socket.get(), hello_text(key))) return *failed;
  auto answer = read_frame(socket.get(), HELLO_LIMIT);
  if (std::holds_alternative<Failure>(answer)) return Failure{"the host did not answer"};

  AnswerReading reading = read_answer(std::get<std::string>(answer));
  if (std::holds_alternative<NotAHost>(reading)) return Failure{"that is not a Kivo hosting a session"};
  if (std::holds_alternative<NotUnderstood>(reading))
    return Failure{"the host answered in a way this Kivo does not understand"};
  if (auto* refused = std::get_if<Refused>(&reading)) return Failure{refused->reason};
  PeerId own = std::get<Welcomed>(reading).id;

  // Cleared before the reader takes over, so its waits for messages are not cut short.
  if (auto failed = set_receive_limit(socket.get(), std::nullopt)) return *failed;
  // The reader gets a duplicate. The original goes to spawn_writer, which keeps it in the PeerLink
  // for shutting down.
  auto reader = socket.duplicate();
  if (auto* failed = std::get_if<Failure>(&reader)) return *failed;
  auto host_peer = spawn_writer(std::move(socket));
  if (auto* failed = std::get_if<Failure>(&host_peer)) return *failed;

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto peers = std::make_shared<PeerTable>();
  // The host is peer 0 in a guest's table, which matches the 0 passed as `from` by guest_reader.
  peers->insert(0, std::move(std::get<Peer>(host_peer)));

  start_session_thread("kivos-reader", [&app, stop, handle = std::make_shared<SocketHandle>(
                                                        std::move(std::get<SocketHandle>(reader)))] {
    guest_reader(app, std::move(*handle), stop);
  });
  // Port 0: a guest opened no router port.
  store_session(SessionSlot{stop, peers, SessionMode::Unmapped, 0});
  return own;
}

}  // namespace kivo
