// Eight peers each announce a frame of the largest allowed size, send its first MiB and then
// nothing. The readers' resident memory is compared with the bytes that really came.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/write_all.h"
#include "sessions/framing.h"
#include "sessions/socket_handle.h"

namespace {

constexpr int kPeers = 8;
constexpr std::size_t kSent = 1 << 20;

// The process's resident set in bytes, from /proc.
std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

}  // namespace

int main() {
  std::vector<kivo::SocketHandle> peers, readers;
  for (int i = 0; i < kPeers; ++i) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 1;
    peers.emplace_back(fds[0]);
    readers.emplace_back(fds[1]);
  }
  // The senders share one piece, made before the first measurement.
  const std::string piece(kSent, 'x');
  const std::size_t before = resident_bytes();

  std::vector<std::thread> threads;
  for (int i = 0; i < kPeers; ++i) {
    // The message pump's reader, as every session connection is read after its handshake.
    threads.emplace_back([fd = readers[i].get()] { (void)kivo::FrameReader(fd).next(kivo::MESSAGE_LIMIT); });
    threads.emplace_back([fd = peers[i].get(), &piece] {
      const std::uint32_t length = kivo::MESSAGE_LIMIT;
      const std::uint8_t header[4] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
                                      std::uint8_t(length)};
      // Either failure means the reader has gone; the measurement is taken by then.
      if (kivo::send_all(fd, header).has_value()) return;
      (void)kivo::send_all(fd, {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    });
  }
  // Long enough for every reader to take in what was sent and wait for the rest.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const std::size_t during = resident_bytes();
  for (auto& socket : readers) ::shutdown(socket.get(), SHUT_RDWR);
  for (auto& socket : peers) ::shutdown(socket.get(), SHUT_RDWR);
  for (auto& thread : threads) thread.join();

  const double grown = double(during > before ? during - before : 0);
  const double arrived = double(kPeers) * double(kSent);
  std::printf("peers: %d, each announcing %u bytes and sending %zu\n", kPeers, kivo::MESSAGE_LIMIT, kSent);
  std::printf("resident growth while they wait: %.1f MiB\n", grown / (1 << 20));
  std::printf("bytes that arrived: %.1f MiB\n", arrived / (1 << 20));
  std::printf("ratio %.2f\n", grown / arrived);
  return 0;
}
