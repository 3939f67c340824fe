// The one running export: ffmpeg, its input pipe, the file it writes and the soundtrack it reads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/bridge.h"
#include "platform/raw_bytes.h"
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
  // The last frame, which ffmpeg's input refers to until ffmpeg has read it: kept unchanged till
  // then, so the page's next frame goes into another buffer. Every way a job ends waits for
  // ffmpeg before it lets this go.
  std::optional<platform::RawBytes> unread;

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

// Under the lock: waits until ffmpeg has read the frame before, then hands it this one, which the
// job keeps until ffmpeg has read it. When the write fails the job is taken out and ended by
// fail_export, whose message is thrown as a CommandError.
void write_frame(Exporting& exporting, platform::RawBytes frame);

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
