/*
 * Finds the ffmpeg to run: the override when one is set, otherwise ffmpeg beside the executable,
 * which must be a regular file before it is returned.
 */
#include "video/ffmpeg_location.h"

#include <filesystem>
#include <mutex>

#include "platform/base/command_error.h"
#include "platform/process_info.h"

namespace kivo {

namespace {

std::mutex override_lock;
std::optional<std::string> override_program;

}  // namespace

std::string ffmpeg_candidate() {
  {
    std::lock_guard g(override_lock);
    // The override is copied out while the lock is held, so a concurrent use_ffmpeg_at cannot
    // change it mid-read.
    if (override_program) return *override_program;
  }
  std::error_code error;
  std::string folder = platform::executable_dir(error);
  if (error) throw CommandError(system_error_text(error.value()));
  return folder + "/ffmpeg";
}

void use_ffmpeg_at(std::optional<std::string> program) {
  std::lock_guard g(override_lock);
  override_program = std::move(program);
}

std::string locate_ffmpeg() {
  std::string candidate = ffmpeg_candidate();
  std::error_code error;
  // An error from the check, such as a dangling link, makes is_regular_file false, so it reads as
  // not found.
  if (!std::filesystem::is_regular_file(candidate, error))
    throw CommandError("ffmpeg was not found next to Kivo (" + candidate + ")");
  return candidate;
}

}  // namespace kivo
