// The run sequence: ProgramStart and RunMain, which RunProgram
// (program/run_program.h) calls on its Run, and the node number of the
// command tail.
#ifndef TARNWIK_PROGRAM_RUN_SEQUENCE_H_
#define TARNWIK_PROGRAM_RUN_SEQUENCE_H_

#include <cstdint>
#include <string_view>

namespace tarnwik {

struct Run;

// Entry point: creates ErrorLines, switches the start-up handler on, sets
// ErrorWhere and RetryCount to 0 and calls RunMain.
void ProgramStart(Run& run);
// The run sequence, steps 1 to 14. Does not return normally: every path ends
// the run.
void RunMain(Run& run);

// Steps 9 to 11 of the run sequence: the node number of a command tail
// (leading blanks removed, upper-cased, one leading "/" or "\" removed, the
// first comma-separated item's leading number rounded half to even). 0 means
// no node (the usage window); so does a number outside the 16-bit range.
std::int16_t ParseNodeNumber(std::string_view command_tail);

// The file-sharing tests. A POSIX host always has file sharing.
bool ShareInstalled();
bool NetWareShellPresent();

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_SEQUENCE_H_
