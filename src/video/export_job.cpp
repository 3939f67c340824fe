#include "video/export_job.h"

#include <unistd.h>

#include <mutex>
#include <string_view>

#include "platform/base/command_error.h"
#include "platform/base/utf8.h"
#include "video/export_audio_file.h"
#include "video/ffmpeg_arguments.h"
#include "video/ffmpeg_location.h"

namespace kivo {

namespace {

// unlink, not remove: a folder that happens to sit at the path is never deleted.
void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

std::string trimmed(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kWhiteSpace);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

ExportJob::ExportJob(FfmpegChild started, std::string output_path, std::optional<std::string> audio_path)
    : child(std::move(started)),
      stdin(child.take_stdin()),
      output(std::move(output_path)),
      audio(std::move(audio_path)) {}

ExportJob::~ExportJob() {
  if (audio) remove_quietly(*audio);
  // The members close ffmpeg's input, stop the error drain and drop the process.
}

void spawn_ffmpeg(Exporting& exporting, const ExportStart& start) {
  std::lock_guard held(exporting.lock);
  if (exporting.job) kill_export(std::move(exporting.job));

  // Only a soundtrack that export_audio wrote is the job's to delete; the page may name any file.
  std::optional<std::string> soundtrack;
  if (start.audio && claim_export_audio(*start.audio)) soundtrack = start.audio;
  try {
    std::string program = locate_ffmpeg();
    FfmpegChild child = FfmpegChild::start(program, ffmpeg_arguments(start));
    exporting.job = std::make_shared<ExportJob>(std::move(child), start.path, std::move(soundtrack));
  } catch (...) {
    // No job will ever hold it: its name is never written again.
    if (soundtrack) remove_quietly(*soundtrack);
    throw;
  }
}

void write_frame(Exporting& exporting, platform::RawBytes frame) {
  std::lock_guard held(exporting.lock);
  if (!exporting.job) throw CommandError("no export is running");
  ExportJob& job = *exporting.job;
  bool written = job.stdin && (!job.unread || job.stdin->wait_until_read());
  if (written) job.unread.reset();
  if (written && job.stdin->write(frame.data(), frame.size())) {
    // The answer goes now; the frame's buffer goes back to the page once ffmpeg has read it.
    frame.hold_past_answer();
    job.unread = std::move(frame);
    return;
  }
  // Why the write failed says nothing to the user; ffmpeg's own words do.
  throw CommandError(fail_export(std::move(exporting.job)));
}

void finish_job(Exporting& exporting) {
  std::shared_ptr<ExportJob> job;
  {
    std::lock_guard held(exporting.lock);
    job = std::move(exporting.job);
  }
  if (!job) throw CommandError("no export is running");

  // ffmpeg reads all of its input before it ends; the last frame stays ours to keep till then.
  if (job->unread && job->stdin) job->stdin->wait_until_read();
  job->stdin.reset();
  std::string wait_error;
  if (!job->child.wait(wait_error)) {
    job.reset();  // the output stays: ffmpeg may still be writing it
    throw CommandError(wait_error);
  }
  if (!job->child.succeeded()) throw CommandError(fail_export(std::move(job)));
}

void cancel_job(Exporting& exporting) {
  std::lock_guard held(exporting.lock);
  if (exporting.job) kill_export(std::move(exporting.job));
}

void kill_export(std::shared_ptr<ExportJob> job) {
  job->stdin.reset();
  job->child.force_exit();
  std::string ignored;
  job->child.wait(ignored);
  remove_quietly(job->output);
}

std::string fail_export(std::shared_ptr<ExportJob> job) {
  job->stdin.reset();
  std::string said = job->child.collect_error_output();
  std::string ignored;
  job->child.wait(ignored);
  remove_quietly(job->output);
  std::string message = is_valid_utf8(said) ? trimmed(said) : std::string();
  return message.empty() ? "ffmpeg stopped without saying why" : message;
}

}  // namespace kivo
