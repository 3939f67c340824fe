#include "lipsync/tool_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gio/gio.h>

#include "platform/base/utf8.h"
#include "platform/base/write_all.h"
#include "platform/glib_owners.h"
#include "platform/spawn_errno.h"
#include "platform/unique_fd.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> run_counter{0};

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Deletes the work folder with everything in it on every way out.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::optional<Failure> write_file(const fs::path& path, const platform::Bytes& bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return Failure{system_error_text(errno)};
  if (auto failed = write_all(fd.get(), bytes)) return failed;
  if (int error = fd.close()) return Failure{system_error_text(error)};
  return std::nullopt;
}

std::string trimmed(std::string text) {
  const char* space = " \t\r\n\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// The child's error output as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_text(GBytes* bytes) {
  if (!bytes) return {};
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size == 0) return {};
  GCharPtr valid(g_utf8_make_valid(data, static_cast<gssize>(size)));
  return valid.get();
}

Failure could_not_start(const GError* error) {
  if (auto code = platform::spawn_errno(error)) return Failure{"could not start lip sync: " + system_error_text(*code)};
  return Failure{std::string("could not start lip sync: ") + error->message};
}

Result<std::string> read_text(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{system_error_text(errno)};
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      return Failure{system_error_text(error)};
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return Failure{"stream did not contain valid UTF-8"};
  return text;
}

}  // namespace

std::string work_folder(const std::string& temp_folder, std::uint32_t n) {
  return (fs::path(temp_folder) / ("kivo-lipsync-" + std::to_string(::getpid()) + "-" + std::to_string(n))).string();
}

std::uint32_t next_run_number() { return run_counter.fetch_add(1); }

Result<std::string> run_tool(const std::string& program, const std::string& temp_folder, const platform::Bytes& wav) {
  const fs::path work = work_folder(temp_folder, next_run_number());
  std::error_code error;
  fs::create_directories(work.parent_path(), error);
  if (error) return Failure{system_error_text(error.value())};
  // The temp folder is open to every user and the name is easy to guess: the folder must be a
  // new one of our own, never one (or a link) that someone put there, so the voice and the
  // answer cannot be read or swapped by another user.
  if (::mkdir(work.c_str(), 0700) != 0) return Failure{system_error_text(errno)};
  WorkFolder cleanup{work};

  const fs::path said = work / "said.wav";
  const fs::path mouths = work / "mouths.tsv";
  if (auto failed = write_file(said, wav)) return *failed;

  const std::vector<std::string> args = {program, "-q", "-f", "tsv", "--extendedShapes", "GHX",
                                         "-o", mouths.string(), said.string()};
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  // Standard input stays the null device; both outputs are read to their end.
  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> process(g_subprocess_newv(
      argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &raw_error));
  if (!process) return could_not_start(GErrorPtr(raw_error).get());
  GBytes* raw_out = nullptr;
  GBytes* raw_err = nullptr;
  gboolean waited = g_subprocess_communicate(process.get(), nullptr, nullptr, &raw_out, &raw_err, &raw_error);
  GBytesPtr out(raw_out), err(raw_err);
  if (!waited) {
    GErrorPtr wait_error(raw_error);
    g_subprocess_force_exit(process.get());
    g_subprocess_wait(process.get(), nullptr, nullptr);
    return could_not_start(wait_error.get());
  }

  bool exited_cleanly = g_subprocess_get_if_exited(process.get()) && g_subprocess_get_exit_status(process.get()) == 0;
  if (!exited_cleanly) {
    std::string why = trimmed(lossy_text(err.get()));
    return Failure{why.empty() ? "lip sync stopped without saying why" : why};
  }
  return read_text(mouths);
}

}  // namespace kivo
