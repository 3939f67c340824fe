// Session relay benchmark. The host process hosts a session, starts a guest process that
// joins and echoes every message back, and times round trips through both native halves
// (kivos_send -> writer -> pump -> event, and back). It then times a raw TCP ping-pong of the
// same sizes against an echo process. Beside each time it shows the processor time that both
// processes together spent on one round trip. Last line: the worse of the two ratios.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/write_all.h"
#include "platform/framework.h"
#include "sessions/hosting.h"
#include "sessions/joining.h"
#include "sessions/session_commands.h"
#include "sessions/socket_handle.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace kivo;

// An application whose events land in a queue that one "page" thread takes from, as the
// page's event listener would.
class QueueApp : public platform::AppHandle {
 public:
  void request_exit(int) override {}
  void emit_all(std::string event, nlohmann::ordered_json payload) override {
    auto now = Clock::now();
    {
      std::lock_guard guard(lock_);
      events_.push_back({std::move(event), std::move(payload), now});
    }
    ready_.notify_one();
  }
  void run_on_main(std::function<void()> work) override { work(); }
  std::string local_data_dir() const override { return "/tmp"; }

  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
    Clock::time_point emitted;  // when the native side emitted it: the end of a round trip
  };
  Event next() {
    std::unique_lock guard(lock_);
    ready_.wait(guard, [this] { return !events_.empty(); });
    auto event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Event> events_;
};

void send_command(platform::AppHandle& app, std::optional<std::uint32_t> to, std::string body) {
  nlohmann::json args = nlohmann::json::object();
  if (to) args["to"] = *to;
  args["body"] = std::move(body);
  platform::CommandCall call{"kivos_send", {false, std::move(args), {}}, "main", &app,
                             platform::Responder([](platform::InvokeReply) {})};
  auto reply = kivos_send(call);
  if (reply.kind == platform::InvokeReply::Kind::error) {
    std::fprintf(stderr, "kivos_send: %s\n", reply.text.c_str());
    std::exit(1);
  }
}

pid_t spawn_self(std::vector<std::string> args) {
  std::vector<char*> argv;
  static char self[] = "/proc/self/exe";
  argv.push_back(self);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  return pid;
}

// Processor time that this process and `other` have used so far, in microseconds.
double processor_us(pid_t other) {
  auto read = [](clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  };
  clockid_t others = 0;
  if (clock_getcpuclockid(other, &others) != 0) return 0;
  return read(CLOCK_PROCESS_CPUTIME_ID) + read(others);
}

struct Timing {
  double median_us;     // of the round trips
  double processor_us;  // both processes together, a round trip
};

double median_us(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The guest's "page" answers every message at once, on the thread that emits it, so the
// round trip measures the native halves and not a simulated page's scheduling.
class EchoApp : public QueueApp {
 public:
  void emit_all(std::string event, nlohmann::ordered_json payload) override {
    if (event == "kivos:message")
      send_command(*this, 0, std::move(payload["body"].get_ref<std::string&>()));
    else
      QueueApp::emit_all(std::move(event), std::move(payload));
  }
};

int run_guest(const std::string& address, const std::string& key) {
  EchoApp app;
  auto joined = join_session(app, address, key);
  if (std::holds_alternative<Failure>(joined)) {
    std::fprintf(stderr, "guest: %s\n", std::get<Failure>(joined).text.c_str());
    return 1;
  }
  while (app.next().name != "kivos:closed") {
  }
  return 0;
}

bool read_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

bool write_exactly(int fd, const char* data, std::size_t size) {
  return !send_all(fd, {reinterpret_cast<const std::uint8_t*>(data), size}).has_value();
}

// Reads whole messages of `size` bytes and writes each back, until the other end closes.
int run_raw_echo(std::uint16_t port, std::size_t size) {
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  set_no_delay(socket.get());
  std::string buffer(size, '\0');
  while (read_exactly(socket.get(), buffer.data(), size) && write_exactly(socket.get(), buffer.data(), size)) {
  }
  return 0;
}

Timing raw_rtt(std::size_t size, int rounds) {
  SocketHandle listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener.get(), 1);
  socklen_t length = sizeof a;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &length);
  pid_t echo = spawn_self({"--raw-echo", std::to_string(ntohs(a.sin_port)), std::to_string(size)});
  SocketHandle peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  set_no_delay(peer.get());
  std::string out(size, 'r'), in(size, '\0');
  std::vector<double> times;
  double processor_from = 0;
  for (int i = 0; i < rounds + rounds / 10; ++i) {
    if (i == rounds / 10) processor_from = processor_us(echo);
    auto t0 = Clock::now();
    write_exactly(peer.get(), out.data(), size);
    read_exactly(peer.get(), in.data(), size);
    if (i >= rounds / 10) times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double processor = (processor_us(echo) - processor_from) / rounds;
  peer.reset();
  waitpid(echo, nullptr, 0);
  return {median_us(times), processor};
}

Timing relay_rtt(QueueApp& app, pid_t guest, std::size_t size, int rounds) {
  std::string body(size, 's');
  std::vector<double> times;
  double processor_from = 0;
  for (int i = 0; i < rounds + rounds / 10; ++i) {
    if (i == rounds / 10) processor_from = processor_us(guest);
    auto t0 = Clock::now();
    send_command(app, std::nullopt, body);
    Clock::time_point t1;
    for (;;) {
      auto event = app.next();
      if (event.name == "kivos:message") {
        if (event.payload["body"].get_ref<const std::string&>().size() != size) {
          std::fprintf(stderr, "host: echo of the wrong size\n");
          std::exit(1);
        }
        t1 = event.emitted;
        break;
      }
      if (event.name == "kivos:left") {
        std::fprintf(stderr, "host: the guest left\n");
        std::exit(1);
      }
    }
    if (i >= rounds / 10) times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  return {median_us(times), (processor_us(guest) - processor_from) / rounds};
}

// `only`: time that one message size instead of the two standard ones (other benchmarks compare
// against the relay at their own message size).
int run_host(std::size_t only) {
  QueueApp app;
  auto hosted = host_session(app, HostOptions{std::chrono::milliseconds(10000), std::chrono::milliseconds(1000)});
  if (std::holds_alternative<Failure>(hosted)) {
    std::fprintf(stderr, "host: %s\n", std::get<Failure>(hosted).text.c_str());
    return 1;
  }
  const auto& info = std::get<HostingInfo>(hosted);
  pid_t guest = spawn_self({"--guest", "127.0.0.1:" + std::to_string(info.port), info.key});
  while (app.next().name != "kivos:joined") {
  }

  struct Size {
    const char* label;
    std::size_t bytes;
    int rounds;
  };
  std::vector<Size> sizes = {{"1 KB", 1024, 4000}, {"1 MB", 1 << 20, 300}};
  std::string label = std::to_string(only) + " bytes";
  if (only > 0) sizes = {{label.c_str(), only, 2000}};
  double worst = 0;
  for (const auto& s : sizes) {
    Timing relay = relay_rtt(app, guest, s.bytes, s.rounds);
    Timing raw = raw_rtt(s.bytes, s.rounds);
    double ratio = relay.median_us / raw.median_us;
    worst = std::max(worst, ratio);
    std::printf("%s: session relay round trip %.1f us, raw TCP ping-pong %.1f us, ratio %.2f (median of %d); "
                "processor time a round trip: relay %.1f us, raw TCP %.1f us\n",
                s.label, relay.median_us, raw.median_us, ratio, s.rounds, relay.processor_us, raw.processor_us);
  }
  leave_session();
  waitpid(guest, nullptr, 0);
  std::printf("ratio %.2f (session relay / raw TCP, worse of 1 KB and 1 MB; goal <= 2)\n", worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--guest") return run_guest(args[1], args[2]);
  if (args.size() == 3 && args[0] == "--raw-echo")
    return run_raw_echo(static_cast<std::uint16_t>(std::stoul(args[1])), std::stoul(args[2]));
  if (args.size() == 2 && args[0] == "--size") return run_host(std::stoul(args[1]));
  return run_host(0);
}
