// The file-presence test and delete-if-present, utility-group procedures with
// local handlers: they never raise.
#ifndef TARNWIK_PROGRAM_FILE_HELPERS_H_
#define TARNWIK_PROGRAM_FILE_HELPERS_H_

#include <string_view>

namespace tarnwik {

struct Run;

// True when the DOS name (its first 79 characters, or up to a NUL) names a
// file that can be opened for reading. A directory, an empty name, an unmapped
// drive or any failure gives false.
bool FileExists(Run& run, std::string_view name);

// Deletes the file when FileExists finds it. Sets `failed` when the file is
// not found or the deletion fails; leaves it unchanged when deleted.
void DeleteIfExists(Run& run, std::string_view name, bool& failed);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_FILE_HELPERS_H_
