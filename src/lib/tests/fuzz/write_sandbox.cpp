#include "lib/tests/fuzz/write_sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace kivo::fuzzing {

namespace {

// Every right that changes the file system, as far as the first Landlock version names them;
// reading and running stay open everywhere.
constexpr __u64 kWriteRights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                               LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                               LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                               LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                               LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;

}  // namespace

bool confine_writes_to(const std::vector<std::string>& folders) {
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = kWriteRights;
  UniqueFd rules(static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0)));
  if (!rules) return false;
  for (const auto& folder : folders) {
    UniqueFd where(::open(folder.c_str(), O_PATH | O_CLOEXEC));
    if (!where) return false;
    landlock_path_beneath_attr beneath{};
    beneath.parent_fd = where.get();
    // A file (such as /dev/null) takes only the rights a file can have.
    struct stat info {};
    if (::fstat(where.get(), &info) != 0) return false;
    beneath.allowed_access = S_ISDIR(info.st_mode) ? kWriteRights : __u64(LANDLOCK_ACCESS_FS_WRITE_FILE);
    if (syscall(SYS_landlock_add_rule, rules.get(), LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0) return false;
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return syscall(SYS_landlock_restrict_self, rules.get(), 0) == 0;
}

}  // namespace kivo::fuzzing
