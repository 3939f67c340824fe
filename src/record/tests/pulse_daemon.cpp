/*
 * Runs a private pulseaudio process in a fresh temporary directory, with its own home, runtime
 * folder and native socket, and points PULSE_SERVER at that socket for the whole test process. The
 * constructor polls pactl info until the server answers; the destructor unsets the variable,
 * terminates and reaps the process, and removes the directory. The daemon and each pactl call both
 * go through spawn, which sends their output to /dev/null.
 */
#include "record/tests/pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace kivo::testing {

namespace {

// Returns -1 when the program cannot be started; the c_str pointers stay valid because argv and
// env outlive the spawn call.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

PulseDaemon::PulseDaemon(const std::vector<std::string>& modules) {
  std::string scratch = (std::filesystem::temp_directory_path() / "kivo-pulse.XXXXXX").string();
  // If mkdtemp fails, dir_ stays empty and pid_ stays -1, so ok() is false and the destructor
  // removes nothing.
  if (!::mkdtemp(scratch.data())) return;
  dir_ = scratch;
  std::filesystem::create_directories(dir_ / "runtime");
  std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);

  std::vector<std::string> argv{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                                "--disallow-exit",
                                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string()};
  for (const auto& m : modules) argv.push_back("--load=" + m);
  // The daemon gets only these three variables, keeping it off the user's own home and runtime
  // folder.
  std::vector<std::string> env{"HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
                               "PATH=" + std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin")};
  pid_ = spawn(argv, env);
  if (pid_ <= 0) return;
  ::setenv("PULSE_SERVER", server().c_str(), 1);
  // Up to 200 tries 25 ms apart, about five seconds, before ok() reports failure.
  for (int i = 0; i < 200 && !up_; ++i) {
    up_ = pactl({"info"});
    if (!up_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

PulseDaemon::~PulseDaemon() {
  ::unsetenv("PULSE_SERVER");
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool PulseDaemon::pactl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"pactl", "-s", server()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  // Unlike the daemon, pactl inherits this process's whole environment, PULSE_SERVER included.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  pid_t pid = spawn(argv, env);
  if (pid <= 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kivo::testing
