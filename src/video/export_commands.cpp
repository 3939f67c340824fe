#include "video/export_commands.h"

#include "platform/args.h"
#include "platform/framework.h"
#include "platform/replies.h"
#include "video/export_audio_file.h"
#include "video/export_job.h"
#include "video/export_start.h"
#include "video/exporting.h"

namespace kivo {

using platform::InvokeReply;

InvokeReply start_export(platform::CommandCall& call) {
  // Read before the lock: an argument error leaves a running export alone.
  ExportStart start = read_export_start(call);
  spawn_ffmpeg(call.app->state<Exporting>(), start);
  return InvokeReply::null();
}

InvokeReply export_frame(platform::CommandCall& call) {
  // Handed to ffmpeg from where the body lies, in the page's shared buffer when it came so.
  write_frame(call.app->state<Exporting>(), keep_raw_body(call));
  return InvokeReply::null();
}

InvokeReply finish_export(platform::CommandCall& call) {
  finish_job(call.app->state<Exporting>());
  return InvokeReply::null();
}

InvokeReply cancel_export(platform::CommandCall& call) {
  cancel_job(call.app->state<Exporting>());
  return InvokeReply::null();
}

InvokeReply export_audio(platform::CommandCall& call) {
  platform::Bytes wav = take_raw_body(call);
  return reply_string_result(write_export_audio(wav));
}

}  // namespace kivo
