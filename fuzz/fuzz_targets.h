// Entry points of the fuzz targets: each takes any bytes and feeds them to one
// reader of the program. They are built into libFuzzer programs (one per
// fuzz/*.cc, cmake/fuzz.cmake) and into the test program, which replays the
// kept corpora and every truncation of sample files through them. Errors the
// program raises as run-time errors are outcomes, not faults; a crash, a
// sanitizer report or a broken expectation is a fault.
#ifndef TARNWIK_FUZZ_FUZZ_TARGETS_H_
#define TARNWIK_FUZZ_FUZZ_TARGETS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwik::fuzz {

// The caller log and USERS record readers over the bytes as a file, every
// record read, and the line tests and their column effects on each record.
int RecordReaders(const std::uint8_t* data, std::size_t size);
// The number forms: JoinFirstPieces, NormalizeUserPhone, NormalizeCidNumber,
// the node suffix of PCBoard.dat's line 91 and the command tail's node number.
int NumberForms(const std::uint8_t* data, std::size_t size);
// PCBoard.dat: the bytes as the node's PCBoard.dat, read by LocatePcbFiles.
int PcbDat(const std::uint8_t* data, std::size_t size);
// Tarnwik.opt and Tarnwik.cfg: the bytes as both files, read as a run does.
int ConfigFiles(const std::uint8_t* data, std::size_t size);
// The DOS name resolver: the first line is TARNWIK_DRIVES, the rest a name,
// resolved on a small directory tree.
int DosNameResolver(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;  // the fuzz program's and the corpus directory's name
  int (*entry)(const std::uint8_t*, std::size_t);
};
// Every target, in a fixed order.
const std::vector<Target>& Targets();

}  // namespace tarnwik::fuzz

#endif  // TARNWIK_FUZZ_FUZZ_TARGETS_H_
