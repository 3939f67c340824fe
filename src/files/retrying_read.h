// Reading a whole file, riding out short moments in which another program holds it.
#pragma once

#include <functional>
#include <string>

#include "files/retry_policy.h"
#include "platform/base/command_error.h"
#include "platform/bridge.h"

namespace kivo::files {

// Opens a file for reading; answers the descriptor, or -1 with errno set.
using OpenForReading = std::function<int(const std::string& path)>;

// Opens a regular file without blocking; anything else is refused (EISDIR for a folder, EINVAL
// for a device, a pipe or a socket).
int open_read_only(const std::string& path);

// The steps a test may replace; the program uses these values.
struct RetryingReadSteps {
  RetryPolicy retry = read_retry_policy();
  OpenForReading open = open_read_only;
};

// The file's bytes, or the last failure met.
Result<platform::Bytes> read_file_with_retries(const std::string& path);
Result<platform::Bytes> read_file_with_retries(const std::string& path, const RetryingReadSteps& steps);

// Room for `size` bytes that a read fills.
using ReadRoom = std::function<platform::RawBytes(std::size_t size)>;

// The same, read into room the caller gives (for a file that grows while it is read, a vector).
Result<platform::RawBytes> read_file_into(const std::string& path, const ReadRoom& room);

}  // namespace kivo::files
