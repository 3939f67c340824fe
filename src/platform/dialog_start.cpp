/*
 * Chooses the folder a folder dialog opens on: the first existing absolute folder among `wanted`,
 * `pictures` and "Pictures" under `home`, else `home` itself, which is not checked.
 */
#include "platform/dialog_start.h"

#include <filesystem>
#include <system_error>

namespace kivo::platform {

namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload makes a failing check read as "no folder" instead of throwing. A
  // relative path such as "photos" is refused before any lookup.
  return !path.empty() && path.is_absolute() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::string folder_dialog_start(std::string_view wanted, std::string_view pictures, std::string_view home) {
  const std::filesystem::path own_pictures = home.empty() ? std::filesystem::path() : std::filesystem::path(home) / "Pictures";
  for (const std::filesystem::path& candidate : {std::filesystem::path(wanted), std::filesystem::path(pictures), own_pictures})
    if (is_folder(candidate)) return candidate.string();
  return std::string(home);
}

}  // namespace kivo::platform
