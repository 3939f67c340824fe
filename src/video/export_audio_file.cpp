#include "video/export_audio_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include <glib.h>

#include "platform/base/write_all.h"

namespace kivo {

namespace {

std::atomic<unsigned long long> exports_asked{0};

// The soundtracks written and not yet claimed by a job.
std::mutex unclaimed_lock;
std::set<std::string> unclaimed;

std::string next_export_audio_path() {
  return std::string(g_get_tmp_dir()) + "/kivo-export-" + std::to_string(::getpid()) + "-" +
         std::to_string(++exports_asked) + ".wav";
}

}  // namespace

Result<std::string> write_export_audio(const platform::Bytes& wav) {
  // The name is easy to guess in a folder every user may write to, so a link or a file that
  // someone else put there must be replaced, never written through.
  Result<std::string> written = replace_file(next_export_audio_path(), wav);
  if (auto* path = std::get_if<std::string>(&written)) {
    std::lock_guard held(unclaimed_lock);
    unclaimed.insert(*path);
  }
  return written;
}

bool claim_export_audio(const std::string& path) {
  std::lock_guard held(unclaimed_lock);
  return unclaimed.erase(path) == 1;
}

Result<std::string> write_new_file(const std::string& pattern, int suffix_length, const platform::Bytes& bytes) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemps(name.data(), suffix_length, O_CLOEXEC);
  if (fd < 0) return Failure{system_error_text(errno)};
  std::optional<Failure> failed = write_all(fd, bytes);
  if (::close(fd) != 0 && !failed) failed = Failure{system_error_text(errno)};
  if (!failed) return std::string(name.data());
  ::unlink(name.data());
  return *failed;
}

Result<std::string> replace_file(const std::string& path, const platform::Bytes& bytes) {
  Result<std::string> scratch = write_new_file(path + ".XXXXXX", 0, bytes);
  auto* written = std::get_if<std::string>(&scratch);
  if (!written) return scratch;
  if (::rename(written->c_str(), path.c_str()) == 0) return path;
  Failure failed{system_error_text(errno)};
  ::unlink(written->c_str());
  return failed;
}

}  // namespace kivo
