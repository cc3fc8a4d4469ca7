/*
 * Turns a failed file call into a thrown RunError, whose number ErrorNumberFor picks from the kind
 * of failure alone, while the host's words go along as text.
 */
#include "platform/host_errors.h"

namespace tarnwik {

int ErrorNumberFor(FileErrc code, bool missing_directory) {
  switch (code) {
    case FileErrc::kNotFound:
      // Only this kind heeds missing_directory; the others ignore it.
      return missing_directory ? 76 : 53;
    case FileErrc::kNotDirectory:
      return 76;
    case FileErrc::kAccessDenied:
    case FileErrc::kIsDirectory:
    case FileErrc::kReadOnly:
      return 75;
    case FileErrc::kNoSpace:
    case FileErrc::kQuota:
    case FileErrc::kTooLarge:
      return 61;
    case FileErrc::kTooManyOpenFiles:
      return 67;
    case FileErrc::kBusy:
    case FileErrc::kWouldBlock:
      return 70;
    case FileErrc::kNameTooLong:
      return 64;
    case FileErrc::kNoDevice:
      return 68;
    case FileErrc::kNoMemory:
      return 7;
    case FileErrc::kIo:
    case FileErrc::kNone:
    case FileErrc::kExists:
    case FileErrc::kInterrupted:
    case FileErrc::kLinkRefused:
    case FileErrc::kNotSupported:
    case FileErrc::kOther:
      return 57;
  }
  // Reached only by a value outside the enumerators. Without a default label the compiler can warn
  // when a new FileErrc has no case.
  return 57;
}

void RaiseHostError(const FileError& error, const std::string& call, const std::string& name,
                    bool missing_directory) {
  const std::string words = HostErrorText(error);
  // Call "open" on "/x" gives the detail "open /x: " followed by the host's words.
  RunError raised(ErrorNumberFor(error.code(), missing_directory),
                  call + " " + name + ": " + words);
  raised.cause = words;
  throw raised;
}

}  // namespace tarnwik
