#include "video/export_audio_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <glib.h>

namespace kivo {

namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string export_audio_path() {
  return std::string(g_get_tmp_dir()) + "/kivo-export-" + std::to_string(::getpid()) + ".wav";
}

Result<std::string> write_export_audio(const platform::Bytes& wav) {
  // The name is easy to guess in a folder every user may write to, so a link or a file that
  // someone else put there must be replaced, never written through.
  return replace_file(export_audio_path(), wav);
}

Result<std::string> replace_file(const std::string& path, const platform::Bytes& bytes) {
  std::string scratch_name = path + ".XXXXXX";
  std::vector<char> scratch(scratch_name.begin(), scratch_name.end());
  scratch.push_back('\0');
  int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
  if (fd < 0) return Failure{system_error_text(errno)};

  bool written = write_all(fd, bytes.data(), bytes.size());
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(scratch.data(), path.c_str()) == 0) return path;
  if (written) error = errno;
  ::unlink(scratch.data());
  return Failure{system_error_text(error)};
}

}  // namespace kivo
