/*
 * Picks the start-up file from the process arguments, using stat to confirm that the first
 * non-option one is not a folder.
 */
#include "files/launch_file.h"

#include <glib.h>
#include <sys/stat.h>

namespace kivo::files {

namespace {

bool names_a_file(const std::string& argument) {
  if (argument.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(argument.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> launch_file_of(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!argument.empty() && argument.front() == '-') continue;
    bool usable = g_utf8_validate_len(argument.data(), argument.size(), nullptr) && names_a_file(argument);
    // Answering inside the loop means a later argument is never looked at, even when the first one
    // fails.
    return usable ? std::optional(argument) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kivo::files
