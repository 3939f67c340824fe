/*
 * Refuses path text holding a NUL byte, answering the system's text for EINVAL.
 */
#include "files/path_checks.h"

#include <cerrno>

namespace kivo::files {

std::optional<Failure> refuse_nul_in_path(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  return Failure{system_error_text(EINVAL)};
}

}  // namespace kivo::files
