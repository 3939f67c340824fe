#include "video/ffmpeg_child.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/command_error.h"
#include "platform/spawn_errno.h"

namespace kivo {

namespace {

constexpr int kInputBufferBytes = 4 << 20;

[[noreturn]] void could_not_start(std::string reason) {
  throw CommandError("could not start ffmpeg: " + reason);
}

}  // namespace

FfmpegChild::FfmpegChild(GObjectPtr<GSubprocess> process, ChildStdin input)
    : process_(std::move(process)),
      stdin_(std::move(input)),
      drain_(std::make_unique<StderrDrain>(g_subprocess_get_stderr_pipe(process_.get()))) {}

FfmpegChild FfmpegChild::start(const std::string& program, const std::vector<std::string>& args) {
  // ffmpeg's input is one end of a UNIX stream socket pair rather than a pipe: ffmpeg reads a
  // socket about as fast as a file, a pipe (even a 1 MiB one) markedly slower. Frames still go
  // with plain write(2) calls, and the input stays one way: ffmpeg cannot write into it, nor
  // we read from it.
  int input[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) could_not_start(system_error_text(errno));
  ChildStdin write_end(input[1]);
  shutdown(input[0], SHUT_WR);
  shutdown(input[1], SHUT_RD);
  // Larger buffers let each of ffmpeg's reads take more of a frame (megabytes) at once; the
  // system caps them at its limit, and frames flow with the default buffers too.
  setsockopt(input[1], SOL_SOCKET, SO_SNDBUF, &kInputBufferBytes, sizeof kInputBufferBytes);
  setsockopt(input[0], SOL_SOCKET, SO_RCVBUF, &kInputBufferBytes, sizeof kInputBufferBytes);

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
  // The launcher closes its end of the input, so a write fails once ffmpeg has gone.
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
