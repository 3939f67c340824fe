/*
 * Tests the application's startup pieces. app_ready writes "ready" to the file named by
 * KIVO_LAUNCH_LOG and asks the fake app to exit with 0. generate_context yields one main window
 * and a capability list limited to three window labels. run_on_stack_thread runs work on a named
 * thread with the requested stack. fail_invariant and the failure handlers end the process with
 * code 101 and a single line of error output. The stack guard turns a stack overflow into a
 * one-line message but leaves other segfaults alone. The first namespace gives the library its
 * embedded file table and window icon.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/app_ready.h"
#include "lib/config.h"
#include "platform/base/invariant.h"
#include "platform/base/stack_guard.h"
#include "platform/base/stack_thread.h"
#include "platform/tests/fake_app.h"

// The executable compiles the page in; these tests stand a tiny table in for it.
namespace kivo {
namespace {
// 32 × 32 pixels × 4 bytes = 4096, the size OneMaximizedMainWindow expects of context.icon_rgba.
const std::uint8_t kIcon[32 * 32 * 4] = {};
}
const platform::EmbeddedFiles& embedded_files() {
  // One entry for "/index.html" with no data and zero sizes. The function-local static is built on
  // the first call, and every call returns a reference to that same table.
  static const platform::EmbeddedFiles files{{{"/index.html", "text/html", nullptr, 0, 0}}};
  return files;
}
std::span<const std::uint8_t> window_icon_rgba() { return kIcon; }
}  // namespace kivo

namespace kivo {
namespace {

namespace fs = std::filesystem;
using testing::CallRecorder;
using testing::FakeApp;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppReady : public ::testing::Test {
 protected:
  // Unsetting here keeps one test's launch log out of later tests, because the environment is
  // shared by the whole process.
  void TearDown() override { unsetenv("KIVO_LAUNCH_LOG"); }
  // Sends app_ready an empty JSON object through the fake app and checks that the reply text is
  // "null". Returns the exit code the fake app recorded; nullopt means app_ready never asked it to
  // exit.
  std::optional<int> call_app_ready() {
    CallRecorder recorder;
    auto call = recorder.make("app_ready", testing::json_body(nlohmann::json::object()), &app);
    EXPECT_EQ(app_ready(call).text, "null");
    return app.exit_code;
  }
  FakeApp app;
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("kivo-ready-" + std::to_string(getpid()));
};

TEST_F(AppReady, UnsetDoesNothing) {
  unsetenv("KIVO_LAUNCH_LOG");
  EXPECT_EQ(call_app_ready(), std::nullopt);
}

// The log starts out longer than "ready", so reading back exactly "ready" shows the file was
// truncated and not just overwritten at its start.
TEST_F(AppReady, WritesReadyAndExits) {
  fs::create_directories(dir);
  fs::path log = dir / "launch.log";
  { std::ofstream(log) << "older and longer contents"; }
  setenv("KIVO_LAUNCH_LOG", log.c_str(), 1);
  EXPECT_EQ(call_app_ready(), 0);
  EXPECT_EQ(read_file(log), "ready");
  fs::remove_all(dir);
}

// Covers an empty value and a path whose parent folder does not exist. app persists across rounds,
// so its exit code is reset before each one, and the missing folder must not be created.
TEST_F(AppReady, UnwritablePlacesStillExit) {
  for (std::string value : {std::string(""), (dir / "missing" / "launch.log").string()}) {
    app.exit_code.reset();
    setenv("KIVO_LAUNCH_LOG", value.c_str(), 1);
    EXPECT_EQ(call_app_ready(), 0) << value;
    if (!value.empty()) {
      EXPECT_FALSE(fs::exists(value));
    }
  }
}

TEST(Configuration, OneMaximizedMainWindow) {
  auto context = generate_context(embedded_files());
  EXPECT_EQ(context.product_name, "Kivo");
  EXPECT_EQ(context.version, "1.0.0");
  EXPECT_EQ(context.identifier.size(), 16u);
  ASSERT_EQ(context.windows.size(), 1u);
  const auto& w = context.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kivo");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_TRUE(w.maximized);
  // The window is expected to be decorated, resizable, visible and focused.
  EXPECT_TRUE(w.decorations && w.resizable && w.visible && w.focus);
  EXPECT_FALSE(w.transparent || w.always_on_top || w.skip_taskbar);
  EXPECT_EQ(context.icon_rgba.size(), 4096u);
}

// The table holds 103 operations. The cases show that window labels match exactly and
// case-sensitively ("Main" and "" are refused), and that some window and shell operations are left
// off the list even for "main".
TEST(Configuration, CapabilityGrantsTheListToThreeWindowsOnly) {
  auto cap = generate_context(embedded_files()).capability;
  EXPECT_EQ(cap.operations.size(), 103u);
  struct Case {
    const char* window;
    const char* operation;
    bool allowed;
  };
  for (auto c : std::vector<Case>{{"main", "app:version", true},
                                  {"player", "window:set_title", true},
                                  {"picker", "event:emit", true},
                                  {"main", "window:set_fullscreen", false},
                                  {"main", "window:set_decorations", false},
                                  {"main", "shell:open", false},
                                  {"other", "app:version", false},
                                  {"", "event:listen", false},
                                  {"Main", "app:version", false}})
    EXPECT_EQ(cap.allows(c.window, c.operation), c.allowed) << c.window << " " << c.operation;
}

TEST(ContextThread, RunsOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::thread::id where;
  char name[16] = {};
  // The lambda reads back the stack size the thread actually got and its name; a pthread name
  // buffer of 16 bytes includes the terminator. Stack size is checked with GE because the system
  // may round the requested 8 MiB up.
  ASSERT_TRUE(run_on_stack_thread("kivo-context", 8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    where = std::this_thread::get_id();
  }));
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_STREQ(name, "kivo-context");

  // Checks the context is also produced correctly when it is built on its own thread.
  auto context = build_context_on_thread(embedded_files());
  EXPECT_EQ(context.windows.at(0).label, "main");
}

TEST(FailedInvariant, OneLineNamingThreadAndPlaceThenEndsWithoutUnwinding) {
  // The pattern is anchored at both ends, so the atexit handler's line must not appear, meaning
  // the process ends without running exit handlers. The newline inside the message must come out
  // as a space, keeping the report to one line.
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran\n", stderr); });
        fail_invariant("broken\nassumption");
      },
      ::testing::ExitedWithCode(101), "^thread 'main' failed at .*startup_test.cpp:[0-9]+: broken assumption\n$");
  // A thread named with name_this_thread is reported by that name, not as 'main'.
  EXPECT_EXIT(
      {
        std::thread([] {
          name_this_thread("kivo-worker-3");
          fail_invariant("from a worker");
        }).join();
      },
      ::testing::ExitedWithCode(101), "thread 'kivo-worker-3' failed at");
  // After install_failure_handlers, an exception escaping another thread also ends the process
  // with 101 and the exception's text.
  EXPECT_EXIT(
      {
        install_failure_handlers();
        std::thread([] { throw std::runtime_error("unexpected"); }).join();
      },
      ::testing::ExitedWithCode(101), "uncaught exception: unexpected");
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// Deep enough to run off any stack; the volatile buffer keeps each frame real.
int recurse(int depth) {
  if (depth < 0) return 0;  // never: only there so the compiler sees a way out
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  // Using frame[0] after the recursive call keeps that call out of tail position, so every level
  // holds a frame.
  return recurse(depth + 1) + frame[0];
}

// The guard is installed on the worker before it recurses, and the pattern requires the overflow
// message to end the output.
TEST(StackOverflow, SaysSoInOneLineAndEnds) {
  EXPECT_EXIT(
      {
        std::thread([] {
          name_this_thread("kivo-deep");
          guard_this_thread_stack();
          recurse(0);
        }).join();
      },
      ::testing::ExitedWithCode(134), "thread 'kivo-deep' has overflowed its stack\n$");
}

// With the guard installed on the main thread, a null write is still reported as a plain SIGSEGV,
// not as a stack overflow.
TEST(StackOverflow, OtherFaultsStayFaults) {
  EXPECT_EXIT(
      {
        guard_this_thread_stack();
        *static_cast<volatile int*>(nullptr) = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
}  // namespace kivo
