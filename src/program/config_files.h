// The procedures of the program's two configuration files, Tarnwik.opt and
// Tarnwik.cfg: reading the options and the start-up check. Both files live in
// HomeDir, are shared by every node and are only ever read: every open is
// deny-none, and nothing writes either file's contents (a missing file is
// created empty by the open, as DOS did).
#ifndef TARNWIK_PROGRAM_CONFIG_FILES_H_
#define TARNWIK_PROGRAM_CONFIG_FILES_H_

namespace tarnwik {

struct Run;

// Refreshes HomeDir (FindHomeDir), the in-memory OptionsRecord and
// SoundEnabled (flag A2) from HomeDir + "Tarnwik.opt"; FileRole 5.
void ReadOptions(Run& run);
// The start-up check: both files can be opened; an options file whose length
// is not 285 or whose version is not "v1.0 " shows the version window. Returns
// normally either way.
void CheckConfigFiles(Run& run);
// The message window for an options file of the wrong size or version.
void ShowOptionsVersionMessage(Run& run);

bool SoundEnabled(const Run& run);
int ToneFrequency(const Run& run);

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_CONFIG_FILES_H_
