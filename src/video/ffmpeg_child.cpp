#include "video/ffmpeg_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/command_error.h"
#include "platform/spawn_errno.h"

namespace kivo {

namespace {

constexpr int kInputPipeBytes = 1 << 20;  // the system's default ceiling for unprivileged users

[[noreturn]] void could_not_start(std::string reason) {
  throw CommandError("could not start ffmpeg: " + reason);
}

}  // namespace

FfmpegChild::FfmpegChild(GObjectPtr<GSubprocess> process, ChildStdin input)
    : process_(std::move(process)),
      stdin_(std::move(input)),
      drain_(std::make_unique<StderrDrain>(g_subprocess_get_stderr_pipe(process_.get()))) {}

FfmpegChild FfmpegChild::start(const std::string& program, const std::vector<std::string>& args) {
  // Our own pipe for the input, so frames go to ffmpeg with plain write(2) calls.
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) could_not_start(system_error_text(errno));
  ChildStdin write_end(input[1]);
  // A frame is megabytes: a larger pipe lets each write and each read of ffmpeg's move far
  // more than the default 64 KiB at a time. Without it (a lower system limit) frames still flow.
  fcntl(input[1], F_SETPIPE_SZ, kInputPipeBytes);

  std::vector<const char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.c_str());
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  g_subprocess_launcher_take_stdin_fd(launcher.get(), input[0]);
  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw_error));
  // The launcher closes its read end of the input, so a write fails once ffmpeg has gone.
  launcher.reset();
  if (!process) {
    GErrorPtr error(raw_error);
    if (auto code = platform::spawn_errno(error.get())) could_not_start(system_error_text(*code));
    could_not_start(error->message);
  }
  return FfmpegChild(std::move(process), std::move(write_end));
}

ChildStdin FfmpegChild::take_stdin() {
  ChildStdin taken = std::move(stdin_.value());
  stdin_.reset();
  return taken;
}

bool FfmpegChild::wait(std::string& error) {
  GError* raw_error = nullptr;
  if (g_subprocess_wait(process_.get(), nullptr, &raw_error)) return true;
  GErrorPtr owned(raw_error);
  error = owned ? owned->message : "waiting for ffmpeg failed";
  return false;
}

bool FfmpegChild::succeeded() const { return g_subprocess_get_successful(process_.get()); }

void FfmpegChild::force_exit() { g_subprocess_force_exit(process_.get()); }

std::string FfmpegChild::collect_error_output() { return drain_->collect(); }

}  // namespace kivo
