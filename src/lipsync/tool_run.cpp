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

// Everything the child writes into `pipe` until it closes it; a read error keeps what came before.
std::string read_to_end(GInputStream* pipe) {
  std::string text;
  char chunk[4096];
  for (;;) {
    gssize got = g_input_stream_read(pipe, chunk, sizeof chunk, nullptr, nullptr);
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// The child's error output as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_text(const std::string& bytes) {
  if (bytes.empty()) return {};
  GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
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

  // Standard input and output stay the null device (the answer is the file the tool writes);
  // its error output is read to the end on this thread. g_subprocess_communicate would close
  // the pipes on threads of GLib's own pool, which outlive the call.
  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> process(g_subprocess_newv(
      argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &raw_error));
  if (!process) return could_not_start(GErrorPtr(raw_error).get());
  const std::string error_output = read_to_end(g_subprocess_get_stderr_pipe(process.get()));
  // Without a cancellable the wait cannot fail.
  g_subprocess_wait(process.get(), nullptr, nullptr);

  bool exited_cleanly = g_subprocess_get_if_exited(process.get()) && g_subprocess_get_exit_status(process.get()) == 0;
  if (!exited_cleanly) {
    std::string why = trimmed(lossy_text(error_output));
    return Failure{why.empty() ? "lip sync stopped without saying why" : why};
  }
  return read_text(mouths);
}

}  // namespace kivo
