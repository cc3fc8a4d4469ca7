#include "errors/error.h"

#include <cerrno>
#include <cstring>

namespace tarnwik {

RunError::RunError(int number, std::string detail) : number_(number), detail_(std::move(detail)) {
  what_ = "error " + std::to_string(number_) + " (" + StandardErrorText(number_) + ")";
  if (!detail_.empty()) what_ += ": " + detail_;
}

std::string StandardErrorText(int number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 9:
      return "Subscript out of range";
    case 10:
      return "Duplicate definition";
    case 13:
      return "Type mismatch";
    case 14:
      return "Out of string space";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 54:
      return "Bad file mode";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 63:
      return "Bad record number";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 69:
      return "Communication-buffer overflow";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    case 81:
      return "Invalid name";
    case 82:
      return "Table not found";
    case 83:
      return "Index not found";
    case 84:
      return "Invalid column";
    case 85:
      return "No current record";
    case 86:
      return "Duplicate value for unique index";
    case 87:
      return "Invalid operation on NULL index";
    case 88:
      return "Database needs repair";
    case 89:
      return "Insufficient ISAM buffers";
    default:
      return "Unprintable error";
  }
}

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
  throw RunError(ErrorNumberForErrno(host_errno, missing_directory),
                 call + " " + name + ": " + std::strerror(host_errno));
}

}  // namespace tarnwik
