#include "lipsync/tool_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/base/write_all.h"
#include "platform/unique_fd.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

// Calls in one process may overlap (two windows); their installs take turns.
std::mutex install_lock;

bool marker_present(const fs::path& folder) {
  std::error_code ignored;
  // A folder or a link named like the marker is no marker.
  return fs::symlink_status(folder / ".complete", ignored).type() == fs::file_type::regular;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Creates or truncates the file and writes all of `data`; nothing, or why it failed.
std::optional<Failure> write_file(const fs::path& path, std::span<const std::uint8_t> data, bool executable) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, executable ? 0755 : 0644));
  if (!fd) return Failure{system_error_text(errno)};
  // The mode given to open passes through the umask; the tool must be runnable by its owner.
  if (executable && ::fchmod(fd.get(), 0755) != 0) return Failure{system_error_text(errno)};
  if (auto failed = write_all(fd.get(), data)) return failed;
  if (int error = fd.close()) return Failure{system_error_text(error)};
  return std::nullopt;
}

Failure setup_failed(const Failure& why) { return Failure{"could not set up lip sync: " + why.text}; }

}  // namespace

std::string partial_folder_name(const LipSyncTool& tool) {
  return std::string(tool.folder) + ".partial-" + std::to_string(::getpid());
}

Result<std::string> install_tool(const std::string& app_folder, const LipSyncTool& tool) {
  const fs::path install = fs::path(app_folder) / tool.folder;
  if (marker_present(install)) return install.string();

  std::lock_guard guard(install_lock);
  if (marker_present(install)) return install.string();

  const fs::path partial = fs::path(app_folder) / partial_folder_name(tool);
  remove_quietly(partial);
  for (const auto& file : tool.files) {
    fs::path target = partial / fs::path(file.name);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return setup_failed(Failure{system_error_text(error.value())});
    if (auto failed = write_file(target, file.data, file.executable)) return setup_failed(*failed);
  }
  // The marker goes in last, so a copy cut short never looks complete.
  if (auto failed = write_file(partial / ".complete", {}, false)) return setup_failed(*failed);

  // Another copy of the program may have finished its install since the check above; a
  // complete install is never taken away from under a running tool.
  if (marker_present(install)) {
    remove_quietly(partial);
    return install.string();
  }
  remove_quietly(install);
  if (::rename(partial.c_str(), install.c_str()) != 0) {
    remove_quietly(partial);
    if (marker_present(install)) return install.string();
    return Failure{"could not set up lip sync"};
  }
  return install.string();
}

}  // namespace kivo
