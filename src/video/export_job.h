// The one running export: ffmpeg, its input pipe, the file it writes and the soundtrack it reads.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/bridge.h"
#include "video/child_stdin.h"
#include "video/export_start.h"
#include "video/exporting.h"
#include "video/ffmpeg_child.h"

namespace kivo {

struct ExportJob {
  FfmpegChild child;
  std::optional<ChildStdin> stdin;  // closing it tells ffmpeg that the input has ended
  std::string output;               // deleted when the job fails or is killed
  std::optional<std::string> audio; // the temporary WAV export_audio wrote, deleted whenever the job is released

  ExportJob(FfmpegChild started, std::string output, std::optional<std::string> audio);
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;
  // Releasing a job deletes its temporary WAV and closes every handle and pipe still open;
  // it neither stops ffmpeg nor deletes the output.
  ~ExportJob();
};

// Under the lock of `exporting`: ends a job still stored, starts ffmpeg for `start` and stores
// the new job. Its failures are thrown as CommandErrors; the previous job is gone by then, and
// so is the soundtrack of `start` when export_audio wrote it.
void spawn_ffmpeg(Exporting& exporting, const ExportStart& start);

// Under the lock: writes one frame into ffmpeg's input. When the write fails the job is taken
// out and ended by fail_export, whose message is thrown as a CommandError.
void write_frame(Exporting& exporting, std::span<const std::uint8_t> frame);

// Takes the job out under the lock, then, outside it, ends ffmpeg's input and waits for it.
// Throws "no export is running", ffmpeg's message or the waiting failure as a CommandError.
void finish_job(Exporting& exporting);

// Under the lock: kills a stored job; nothing happens without one.
void cancel_job(Exporting& exporting);

// Ends a job by force: ffmpeg is killed and its output deleted.
void kill_export(std::shared_ptr<ExportJob> job);

// Ends a job that ffmpeg refused: its output is deleted. Answers ffmpeg's trimmed error
// output, or "ffmpeg stopped without saying why".
std::string fail_export(std::shared_ptr<ExportJob> job);

}  // namespace kivo
