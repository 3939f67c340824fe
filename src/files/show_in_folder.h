// Showing a file in the desktop's file manager.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/command_error.h"

namespace kivo::files {

// Opens a folder (by its file:// address) with the desktop's default handler for folders;
// answers the failure's text.
using OpenFolder = std::function<std::optional<Failure>(const std::string& folder_uri)>;

std::optional<Failure> open_folder_with_default_handler(const std::string& folder_uri);

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show the file
// selected in its folder. The call is not waited for: its answer arrives on the main loop, and
// when no file manager takes it the folder is opened with `open_folder` instead. Without a
// session bus the folder is opened at once, and that failure is answered. The path is handed
// over as a file:// address only, never as command-line text; it is not tested for existence.
std::optional<Failure> show_file_in_folder(const std::string& path,
                                           OpenFolder open_folder = open_folder_with_default_handler);

}  // namespace kivo::files
