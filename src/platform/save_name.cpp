/*
 * Picks the extension a save dialog's filter adds, and adds it to a typed file name that lacks
 * one.
 */
#include "platform/save_name.h"

namespace kivo::platform {

std::string filter_extension(const FileFilter& filter) {
  for (const std::string& extension : filter.extensions)
    if (!extension.empty() && extension.find_first_of("*?[]/.") == std::string::npos) return extension;
  return {};
}

std::string with_extension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  // Because of dot > 0, ".profile" with "txt" becomes ".profile.txt", while "song." with "mp3"
  // gets only "mp3" below: "song.mp3".
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return path;
  return name.ends_with('.') ? path + extension : path + "." + extension;
}

}  // namespace kivo::platform
