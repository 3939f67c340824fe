// A small tmpfs mounted over a private folder, for disks that are full or read-only. Mounting
// needs root; the mount lives in a mount namespace of this test process alone, so a crashed test
// leaves nothing mounted on the machine.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <string>

#include "files/tests/file_helpers.h"

namespace kivo::files::testing {

class ScratchMount {
 public:
  explicit ScratchMount(const std::string& options) {
    static const bool private_namespace =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    mounted_ = private_namespace &&
               ::mount("kivo-test", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  std::string file(const std::string& name) const { return folder_.file(name); }
  bool make_read_only() {
    return ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }

 private:
  TempFolder folder_;
  bool mounted_ = false;
};

}  // namespace kivo::files::testing
