// The file a save dialog answers. A name typed without an extension gets the one of the file
// type chosen in the dialog, as the systems' own save dialogs give it, so that the question
// whether to replace a file is asked of the file that will really be written.
#pragma once

#include <string>

#include "platform/dialog_args.h"

namespace kivo::platform {

// The extension a filter gives a name typed without one: its first plain extension, or none
// when it has only patterns ("*", "mp?") or nothing.
std::string filter_extension(const FileFilter& filter);

// `path` with "." and `extension` added when its file name has no extension of its own (no dot
// after its first character, or nothing after its last dot); unchanged when `extension` is empty.
std::string with_extension(const std::string& path, const std::string& extension);

}  // namespace kivo::platform
