// Writing the lip-sync tool out once into the application's data folder, shared by every later
// run and every copy of the program of that user.
#pragma once

#include <string>

#include "platform/base/command_error.h"
#include "lipsync/lipsync_files.h"

namespace kivo {

// The name of the folder a copy is assembled in before it takes the install folder's place:
// the install folder's name, ".partial-" and the process id.
std::string partial_folder_name(const LipSyncTool& tool);

// Makes sure <app folder>/<tool.folder> holds the tool, installing it when its marker
// ".complete" is not a regular file, and answers the install folder's path. Failures:
// "could not set up lip sync: <system error text>" while writing, "could not set up lip sync"
// when the assembled copy cannot be moved into place and no other copy got there first.
Result<std::string> install_tool(const std::string& app_folder, const LipSyncTool& tool);

}  // namespace kivo
