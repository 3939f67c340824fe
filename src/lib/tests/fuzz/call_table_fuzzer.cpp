// libFuzzer target over the whole call table: every input is one page call, routed as the
// kivo:// scheme routes it (framework operations behind the capability, the program's commands
// through the dispatcher), with the toolkit, the display, the sound server and the lip-sync tool
// faked at the platform line. Each call must be answered exactly once, within a minute, with JSON
// text that parses or with an error in the command's own forms; nothing may end the process.
//
// An input is "<name>\n<flags><body>": flags is one byte whose digit value d (the byte modulo 10
// for any other byte) chooses a raw body when odd and the calling window by d / 2 (main, picker,
// player, a view of no window, an unknown window). An input without a line break is a name alone.
//
// What the calls touch stays harmless: files are written only below /tmp/kivo-call-fuzz (Landlock;
// without it the calls that save at a path the input names are skipped), ffmpeg is a script that
// swallows its input, and sessions run only where loopback is the one network (the test runs in a
// private network namespace; elsewhere hosting and joining are skipped).
#include <net/if.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "lib/commands.h"
#include "lib/config.h"
#include "lib/tests/fuzz/write_sandbox.h"
#include "platform/page_calls.h"
#include "platform/tests/fake_framework.h"
#include "record/recorder.h"
#include "sessions/session_commands.h"
#include "sessions/session_threads.h"
#include "video/exporting.h"
#include "video/ffmpeg_location.h"

namespace kivo {

// The page's files and icon, which the executable alone compiles in.
const platform::EmbeddedFiles& embedded_files() {
  static const platform::EmbeddedFiles none;
  return none;
}
std::span<const std::uint8_t> window_icon_rgba() { return {}; }

namespace {

namespace fs = std::filesystem;
using platform::InvokeReply;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "call-table fuzzer: %s\n", what);
  std::abort();
}

// The application as commands see it; it outlives every call, since session threads keep it.
class FuzzApp final : public platform::AppHandle {
 public:
  explicit FuzzApp(std::string data) : data_(std::move(data)) {}
  void request_exit(int) override {}
  void emit_all(std::string, nlohmann::ordered_json payload) override {
    // What reaches a page is written as text; it must be writable whatever a peer sent.
    (void)payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  void run_on_main(std::function<void()> work) override { work(); }
  std::string local_data_dir() const override { return data_; }

 private:
  std::string data_;
};

struct Harness {
  fs::path scratch;
  bool writes_confined = false;
  bool loopback_only = false;
  Exporting exporting;
  Recorder recorder;
  std::optional<FuzzApp> app;
  std::optional<testing::FakeFramework> framework;
};

Harness& harness() {
  static Harness h;
  return h;
}

bool loopback_is_the_only_network() {
  struct if_nameindex* names = if_nameindex();
  if (!names) return false;
  bool only = true;
  for (auto* n = names; n->if_index != 0; ++n) only = only && std::string_view(n->if_name) == "lo";
  if_freenameindex(names);
  return only;
}

// The one answer of a call, checked when it comes, from whichever thread gives it.
class Answer {
 public:
  explicit Answer(std::string name) : name_(std::move(name)) {}
  void take(InvokeReply reply);
  bool answered() {
    std::lock_guard g(lock_);
    return count_ > 0;
  }
  void wait() {
    std::unique_lock g(lock_);
    check(done_.wait_until(g, since_ + std::chrono::seconds(60), [this] { return count_ > 0; }),
          "a call was never answered");
  }

 private:
  std::string name_;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  std::mutex lock_;
  std::condition_variable done_;
  int count_ = 0;
};

// Asynchronous calls are not waited for one by one: the page overlaps them too, and a worker's
// wake-up would cost more than the call. At most this many are in flight; the oldest is waited
// for (at most a minute) before another starts.
constexpr std::size_t kMaxInFlight = 32;
std::deque<std::shared_ptr<Answer>> in_flight;

// Children (ffmpeg, the lip-sync tool) are started at most this often.
constexpr auto kSpawnInterval = std::chrono::milliseconds(50);
std::chrono::steady_clock::time_point last_spawn;

const char* const kWindows[] = {"main", "picker", "player", "", "elsewhere"};

bool is_command(std::string_view name) {
  for (const auto& c : command_table())
    if (c.name == name) return true;
  return false;
}

void check_answer(const std::string& name, const InvokeReply& reply);

void Answer::take(InvokeReply reply) {
  {
    std::lock_guard g(lock_);
    check(++count_ == 1, "a call was answered twice");
  }
  check_answer(name_, reply);
  std::lock_guard g(lock_);
  done_.notify_all();
}

void check_answer(const std::string& name, const InvokeReply& reply) {
  switch (reply.kind) {
    case InvokeReply::Kind::json:
      check(nlohmann::json::accept(reply.text), "a JSON answer that does not parse");
      break;
    case InvokeReply::Kind::bytes:
      check(name == "open_file", "raw bytes from a command other than open_file");
      break;
    case InvokeReply::Kind::error:
      if (!name.starts_with("plugin:") && !is_command(name))
        check(reply.text == "Command " + name + " not found", "an unknown name answered otherwise");
      if (reply.text.starts_with("invalid args `"))
        check(reply.text.find("` for command `" + name + "`: ") != std::string::npos,
              "an argument error that names another command");
      check(reply.text != "the command ended without an answer", "a command dropped its call");
      break;
  }
}

// Whether a thread of GLib's own pool runs: GIO does some asynchronous work on such threads
// ("pool", and "pool-spawner" that starts them), which end on idle timers of their own.
bool glib_pool_thread_running() {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with("pool")) return true;
  }
  return false;
}

// At the end of a run every call still under way is answered; then, as the program does when
// its loop ends, the session is left (one that a last host or join call began too), and every
// session thread has ended before the leak check looks, so that it judges what the calls left
// behind, not what detached threads hold in the middle of their work (a host's state once read
// as lost while its accept thread ran). Nor may a call have started a thread of GLib's pool: one
// ending while the leak check looks had its thread data (2048 bytes from g_malloc0) read as lost.
void finish_everything() {
  for (auto& answer : in_flight) answer->wait();
  in_flight.clear();
  leave_session();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (running_session_threads() > 0) {
    check(std::chrono::steady_clock::now() < limit, "a session thread outlived its session by 30 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  check(!glib_pool_thread_running(), "a call started a thread of GLib's pool");
}

}  // namespace

}  // namespace kivo

// The program gives each long-lived thread an alternate signal stack of its own (stack_guard);
// the sanitizer must not set or free one of its own on top of it.
// Freed memory stays with the allocator: handing it back to the system stalled whole seconds on
// a loaded machine, which libFuzzer takes for a hang.
extern "C" const char* __asan_default_options() {
  return "use_sigaltstack=0:detect_leaks=1:allocator_release_to_os_interval_ms=-1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace kivo;
  Harness& h = harness();
  // One scratch root for every run, which the seeds' paths name, and a folder of this process's
  // own below it.
  const fs::path root = "/tmp/kivo-call-fuzz";
  fs::create_directories(root);
  h.scratch = root / std::to_string(::getpid());
  for (const char* sub : {"tmp", "data", "xdg"}) fs::create_directories(h.scratch / sub);
  // Temporary files, the lip-sync install and GIO's idea of handlers and buses all stay inside.
  setenv("TMPDIR", (h.scratch / "tmp").c_str(), 1);
  setenv("XDG_DATA_HOME", (h.scratch / "xdg").c_str(), 1);
  setenv("XDG_DATA_DIRS", (h.scratch / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (h.scratch / "xdg").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("GIO_USE_VFS", "local", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("KIVO_LAUNCH_LOG");

  const fs::path ffmpeg = h.scratch / "ffmpeg";
  std::ofstream(ffmpeg) << "#!/bin/sh\nexec cat >/dev/null\n";
  fs::permissions(ffmpeg, fs::perms::owner_all);
  use_ffmpeg_at(ffmpeg.string());

  h.app.emplace((h.scratch / "data").string());
  h.app->states().add(h.exporting);
  h.app->states().add(h.recorder);
  h.framework.emplace(generate_context(embedded_files()));
  h.loopback_only = loopback_is_the_only_network();
  // libFuzzer writes new inputs to the corpus folder, and findings and the logs of -jobs to the
  // current folder unless -artifact_prefix says otherwise: run it from the scratch root, or name
  // both folders. A save at a relative path would land in the current folder too.
  std::vector<std::string> writable{root.string(), "/dev/null"};
  for (const char* name : {"KIVO_FUZZ_CORPUS", "KIVO_FUZZ_ARTIFACTS"})
    if (const char* folder = std::getenv(name)) writable.push_back(folder);
  h.writes_confined = fuzzing::confine_writes_to(writable);
  if (!h.writes_confined) std::fprintf(stderr, "call-table fuzzer: no Landlock, save_file is skipped\n");
  if (!h.loopback_only) std::fprintf(stderr, "call-table fuzzer: not in a private network, sessions are skipped\n");
  // Registered after the harness was made, so it runs before the harness is destroyed, and after
  // the sanitizer's own handler, so before its leak check.
  std::atexit(finish_everything);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kivo;
  Harness& h = harness();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  std::string name(input.substr(0, line));
  platform::PageCall call{name, "main", false, {}};
  if (line != std::string_view::npos && line + 1 < input.size()) {
    const auto flags = static_cast<unsigned char>(input[line + 1]);
    const unsigned digit = flags >= '0' && flags <= '9' ? flags - '0' : flags % 10;
    call.raw = digit % 2 == 1;
    call.window_label = kWindows[digit / 2];
    std::string_view body = input.substr(line + 2);
    call.body = platform::Bytes(body.begin(), body.end());
  }
  if (!h.writes_confined && name == "save_file") return 0;
  if (!h.loopback_only && (name == "kivos_host" || name == "kivos_join")) return 0;

  if (name == "start_export" || name == "lip_sync") {
    auto now = std::chrono::steady_clock::now();
    if (now - last_spawn < kSpawnInterval) return 0;
    last_spawn = now;
  }

  // A fresh set of windows for every call: one may destroy the caller's own.
  h.framework->reset();
  auto answer = std::make_shared<Answer>(name);
  platform::route_page_call(*h.framework, *h.app, kivo::dispatch_command, std::move(call),
                            platform::Responder([answer](InvokeReply reply) { answer->take(std::move(reply)); }));
  if (!answer->answered()) in_flight.push_back(std::move(answer));
  std::erase_if(in_flight, [](const auto& a) { return a->answered(); });
  while (in_flight.size() > kMaxInFlight) {
    in_flight.front()->wait();
    in_flight.pop_front();
  }
  return 0;
}
