// Whole-file reads and writes for tarncfg's commands, through the host's file
// calls. Failures raise SetupError (kSetupExitFiles) naming the file and the
// host's reason.
#ifndef TARNWIK_SETUP_SETUP_FILES_H_
#define TARNWIK_SETUP_SETUP_FILES_H_

#include <string>
#include <string_view>

#include "errors/error.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace tarnwik {

struct Host;
struct SetupError;

// Whether tarncfg follows a symbolic link at a board file that tarncx reads
// (Tarnwik.opt, Tarnwik.cfg, Tarnwik.dat, PCBoard.dat, the caller log,
// USERS): as tarncx does, only when TARNWIK_FOLLOW_LINKS is "1".
Links BoardFileLinks(const Host& host);

// Every byte of the file as it is now, opened as tarncx opens its inputs
// (File::Open): the open never waits, a link at the name is refused unless
// `links` is kFollowed, and a FIFO, socket, device or directory is refused at
// once. The message names the file and what stands there ("cannot read P:
// it is a FIFO, not a regular file") or the host's reason.
std::string ReadWholeFile(FileSystem& fs, const std::string& path, Links links);

// The SetupError for a file operation `what` ("read", "write") on `path` that
// raised `error`: what stands at the name when that is why (RefusedFileNote),
// else the host's reason.
SetupError FileRefusal(FileSystem& fs, const std::string& what, const std::string& path,
                       Links links, const RunError& error);

// Writes `bytes` as the whole of the file at `path`, creating it (mode 0666
// less the umask) or replacing what it held.
void WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view bytes);

// Whether `path` names a file that is not a directory.
bool IsRegularFile(FileSystem& fs, const std::string& path);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_SETUP_FILES_H_
