#include "files/retrying_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>

#include "files/path_checks.h"
#include "platform/unique_fd.h"

namespace kivo::files {

namespace {

using platform::Bytes;

// One attempt's outcome: the bytes, or the errno that ended it.
struct AttemptError {
  int error;
};
using Attempt = std::variant<platform::RawBytes, AttemptError>;

platform::RawBytes own_room(std::size_t size) { return Bytes(size); }

// Beyond the size the system tells (none for /proc and /sys files), at most this much more is
// read: some such files never end in practice (/proc/self/pagemap spans the address space).
constexpr std::size_t kBeyondToldSize = std::size_t{4} << 20;

// Reads to the end. A regular file's size is asked for once and read into room of that size, so
// the usual read fills one buffer without regrowth; a file that grew meanwhile, or one whose
// size the system does not tell, goes on in a vector that grows as it goes, up to the bound.
Attempt read_to_end(int fd, const ReadRoom& room) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return AttemptError{errno};
  // Put in place of the file between the look and the open.
  if (!S_ISREG(info.st_mode)) return AttemptError{S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
  const std::size_t told = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  platform::RawBytes bytes;
  if (told > 0) bytes = room(told);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // Probe for more without growing the buffer, which is usually already exact.
      std::uint8_t probe[16 * 1024];
      ssize_t got = ::read(fd, probe, sizeof probe);
      if (got < 0) {
        if (errno == EINTR) continue;
        return AttemptError{errno};
      }
      if (got == 0) break;
      if (filled + static_cast<std::size_t>(got) > told + kBeyondToldSize) return AttemptError{EFBIG};
      Bytes grown = std::move(bytes).take();
      grown.insert(grown.end(), probe, probe + got);
      filled = grown.size();
      bytes = std::move(grown);
      continue;
    }
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return AttemptError{errno};
    }
    if (got == 0) break;  // the file shrank meanwhile
    filled += static_cast<std::size_t>(got);
  }
  bytes.shrink_to(filled);
  return bytes;
}

Attempt read_once(const std::string& path, const RetryingReadSteps& steps, const ReadRoom& room) {
  UniqueFd fd(steps.open(path));
  if (!fd) return AttemptError{errno};
  return read_to_end(fd.get(), room);
}

Result<platform::RawBytes> read_with_retries(const std::string& path, const RetryingReadSteps& steps,
                                             const ReadRoom& room) {
  if (auto refused = refuse_nul_in_path(path)) return *refused;
  std::optional<platform::RawBytes> read;
  int error = 0;
  try {
    error = retry_while_held(steps.retry, [&] {
      Attempt outcome = read_once(path, steps, room);
      if (auto* bytes = std::get_if<platform::RawBytes>(&outcome)) {
        read = std::move(*bytes);
        return 0;
      }
      return std::get<AttemptError>(outcome).error;
    });
  } catch (const std::bad_alloc&) {
    return Failure{system_error_text(ENOMEM)};  // too large to hold: repeating cannot help
  } catch (const std::length_error&) {
    return Failure{system_error_text(ENOMEM)};
  }
  if (read) return std::move(*read);
  return Failure{system_error_text(error)};
}

}  // namespace

int open_read_only(const std::string& path) {
  // Only files are opened: opening a device can act on it (or never end, as /dev/zero's reading
  // would), and opening a pipe waits for a writer. Without blocking, a pipe put in the file's
  // place meanwhile is not waited for either, nor a /proc or /sys file that waits to be written.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

Result<Bytes> read_file_with_retries(const std::string& path) {
  return read_file_with_retries(path, RetryingReadSteps{});
}

Result<Bytes> read_file_with_retries(const std::string& path, const RetryingReadSteps& steps) {
  Result<platform::RawBytes> read = read_with_retries(path, steps, own_room);
  if (auto* failure = std::get_if<Failure>(&read)) return *failure;
  return std::move(std::get<platform::RawBytes>(read)).take();
}

Result<platform::RawBytes> read_file_into(const std::string& path, const ReadRoom& room) {
  return read_with_retries(path, RetryingReadSteps{}, room);
}

}  // namespace kivo::files
