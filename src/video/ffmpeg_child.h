// One running ffmpeg: its process, the write end of its input and the drain of its error output.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "video/child_stdin.h"
#include "platform/glib_owners.h"
#include "video/stderr_drain.h"

namespace kivo {

class FfmpegChild {
 public:
  // Starts `program` with `args` (argv entries, never through a shell): input a stream socket,
  // output the null device, error output drained. Environment and working folder are inherited.
  // Throws "could not start ffmpeg: <system error text>" as a CommandError.
  static FfmpegChild start(const std::string& program, const std::vector<std::string>& args);

  FfmpegChild(FfmpegChild&&) noexcept = default;
  FfmpegChild& operator=(FfmpegChild&&) noexcept = default;

  // The write end of ffmpeg's input; there is one, and only the first call gets it.
  ChildStdin take_stdin();

  // Blocks until ffmpeg has ended; false with the reason when waiting itself failed.
  bool wait(std::string& error);
  // After wait: whether ffmpeg exited with code 0.
  bool succeeded() const;
  // Ends ffmpeg by force; one that has already ended is left alone.
  void force_exit();
  // Everything ffmpeg wrote to its error output, up to the end of the pipe.
  std::string collect_error_output();

 private:
  FfmpegChild(GObjectPtr<GSubprocess> process, ChildStdin input);

  GObjectPtr<GSubprocess> process_;
  std::optional<ChildStdin> stdin_;
  std::unique_ptr<StderrDrain> drain_;  // declared last: stops reading before the process goes
};

}  // namespace kivo
