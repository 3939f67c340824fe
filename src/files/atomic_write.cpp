#include "files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "files/path_checks.h"
#include "platform/base/write_all.h"
#include "platform/unique_fd.h"

namespace kivo::files {

namespace {

Failure system_failure(int error) { return Failure{system_error_text(error)}; }

std::string folder_of(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The new file replaces the old one whole, permissions included: a drawing its owner made private
// stays private after a save (set-id bits are never carried over). Best effort: a file that
// keeps the default permissions is still saved.
void keep_permissions_of(const std::string& target, int fd) {
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 0777);
}

// Creates (or empties a leftover of) the temporary file, writes every byte and flushes it.
std::optional<Failure> write_temporary(const std::string& temp, const std::string& target,
                                       std::span<const std::uint8_t> bytes) {
  // O_NOFOLLOW: a "<name>.saving" planted as a link must not make the save overwrite whatever
  // file the link points at.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return system_failure(errno);
  keep_permissions_of(target, fd.get());
  if (auto failure = write_all(fd.get(), bytes)) return failure;
  if (::fsync(fd.get()) != 0) return system_failure(errno);
  if (int error = fd.close()) return system_failure(error);
  return std::nullopt;
}

std::optional<Failure> rename_into_place(const std::string& temp, const std::string& target,
                                         const AtomicWriteSteps& steps) {
  int error = retry_while_held(steps.rename_retry, [&] { return steps.rename(temp, target); });
  if (error == 0) return std::nullopt;
  return system_failure(error);
}

// The rename lives in the folder's entries, which reach the disk on their own schedule; flushing
// the folder makes the new name survive a power cut. The new contents are in place whatever this
// answers, so a failure here is not reported as a failed save.
void flush_folder_of(const std::string& path) {
  UniqueFd folder(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

}  // namespace

int rename_over(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> saving_path_for(std::string_view target) {
  if (target.empty() || target.back() == '/') return std::nullopt;
  std::size_t slash = target.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? target : target.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return std::string(target) + ".saving";
}

std::optional<Failure> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  return write_file_atomically(path, bytes, AtomicWriteSteps{});
}

std::optional<Failure> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                             const AtomicWriteSteps& steps) {
  if (auto refused = refuse_nul_in_path(path)) return refused;
  std::optional<std::string> temp = saving_path_for(path);
  // Without a name of its own the target cannot be a file: nothing is created.
  if (!temp) return system_failure(path.empty() ? ENOENT : EISDIR);

  std::optional<Failure> failure = write_temporary(*temp, path, bytes);
  if (!failure) failure = rename_into_place(*temp, path, steps);
  if (failure) {
    ::unlink(temp->c_str());  // best effort: a leftover is emptied and reused by the next save
    return failure;
  }
  flush_folder_of(path);
  return std::nullopt;
}

}  // namespace kivo::files
