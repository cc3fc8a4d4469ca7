#include "platform/host_errors.h"

#include <cerrno>
#include <cstring>

namespace tarnwik {

int ErrorNumberForErrno(int host_errno, bool missing_directory) {
  switch (host_errno) {
    case ENOENT:
      return missing_directory ? 76 : 53;
    case ENOTDIR:
      return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return 75;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;
    case EMFILE:
    case ENFILE:
      return 67;
    case EIO:
      return 57;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return 70;
    case ENAMETOOLONG:
      return 64;
    case ENXIO:
    case ENODEV:
      return 68;
    case ENOMEM:
      return 7;
    default:
      return 57;
  }
}

void RaiseHostError(int host_errno, const std::string& call, const std::string& name,
                    bool missing_directory) {
  RunError error(ErrorNumberForErrno(host_errno, missing_directory),
                 call + " " + name + ": " + HostErrorText(host_errno));
  error.cause = HostErrorText(host_errno);
  throw error;
}

}  // namespace tarnwik
