// The program's home directory from the environment: TARNWIK (items split at
// ";", the first holding ":\" or starting with "/", and the item NS), else the
// PATH search (the host's PATH, split at ":") for a directory holding both the
// program file tarncx and Tarnwik.dat.
#ifndef TARNWIK_PROGRAM_HOME_DIR_H_
#define TARNWIK_PROGRAM_HOME_DIR_H_

namespace tarnwik {

struct Run;

// Sets HomeDir (upper case, ending in "\"; empty: the current directory),
// HomeDirSource and NoShare. HomeDir and HomeDirSource keep their values
// between calls, so every call of a run gives the same result. Raises nothing
// of its own. A procedure of the processing group.
void FindHomeDir(Run& run);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_HOME_DIR_H_
