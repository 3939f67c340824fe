/*
 * Connects the lip_sync command to the tool. lip_sync takes the call's raw body and passes it to
 * lip_sync_voice together with the app's local data folder, GLib's temp folder and the compiled-in
 * tool. lip_sync_voice creates the application folder, installs the tool there if needed, runs the
 * tool on the recording in the temp folder, and turns the result into a string reply.
 */
#include "lipsync/lipsync_commands.h"

#include <filesystem>

#include <glib.h>

#include "lipsync/tool_install.h"
#include "lipsync/tool_run.h"
#include "platform/args.h"
#include "platform/framework.h"
#include "platform/replies.h"

namespace kivo {

Result<std::string> lip_sync_voice(const platform::Bytes& wav, const std::string& app_folder,
                                   const std::string& temp_folder, const LipSyncTool& tool) {
  // An unknown folder fails before anything is created on disk.
  if (app_folder.empty()) return Failure{"unknown path"};
  std::error_code error;
  std::filesystem::create_directories(app_folder, error);
  if (error) return Failure{system_error_text(error.value())};

  auto installed = install_tool(app_folder, tool);
  if (auto* failure = std::get_if<Failure>(&installed)) return *failure;
  // The program path is the install folder returned by install_tool joined with tool.program, for
  // example <app>/faketool-1 and "bin/tool".
  std::string program = (std::filesystem::path(std::get<std::string>(installed)) / tool.program).string();
  return run_tool(program, temp_folder, wav);
}

platform::InvokeReply lip_sync(platform::CommandCall& call) {
  platform::Bytes wav = take_raw_body(call);
  return reply_string_result(lip_sync_voice(wav, call.app->local_data_dir(), g_get_tmp_dir(), lip_sync_tool()));
}

}  // namespace kivo
