/*
 * Maps each GLib spawn error code to the matching errno value, so a failed child start reads like
 * any other failed system call; other errors yield nothing.
 */
#include "platform/spawn_errno.h"

#include <cerrno>

namespace kivo::platform {

std::optional<int> spawn_errno(const GError* error) {
  // The error is dereferenced at once, so it must not be null; errors from any other domain give
  // nothing.
  if (error->domain != G_SPAWN_ERROR) return std::nullopt;
  switch (error->code) {
    // A failed fork is reported as EAGAIN, the usual errno when the system cannot create another
    // process.
    case G_SPAWN_ERROR_FORK: return EAGAIN;
    // A failed chdir and a missing program both give ENOENT, so the errno alone cannot tell them
    // apart.
    case G_SPAWN_ERROR_CHDIR: return ENOENT;
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    // Any other spawn code gives nothing rather than a guessed errno.
    default: return std::nullopt;
  }
}

}  // namespace kivo::platform
