// Whole-file reads and writes for tarncfg's commands, through the host's file
// calls. Failures raise SetupError (kSetupExitFiles) naming the file and the
// host's reason.
#ifndef TARNWIK_SETUP_SETUP_FILES_H_
#define TARNWIK_SETUP_SETUP_FILES_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tarnwik {

// Every byte of the file as it is now.
std::string ReadWholeFile(FileSystem& fs, const std::string& path);

// Writes `bytes` as the whole of the file at `path`, creating it (mode 0666
// less the umask) or replacing what it held.
void WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes);

// Whether `path` names a file that is not a directory.
bool IsRegularFile(FileSystem& fs, const std::string& path);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_SETUP_FILES_H_
