// Writing the program's two configuration files, Tarnwik.opt and Tarnwik.cfg,
// for the sysop. tarncx only reads them; these editors change exactly the
// bytes of the field they set and leave every other byte of the file as it
// was, so fields the program does not interpret survive an edit.
//
// Every check runs before the first write: an edit that fails a check raises
// SetupError and has written nothing. Each change is one write call on the
// file in place (no temporary file, the file keeps its owner and mode); nodes
// that read the file at the same moment see the old or the new field, so
// change the configuration between runs of the nodes.
#ifndef TARNWIK_SETUP_CONFIG_EDITOR_H_
#define TARNWIK_SETUP_CONFIG_EDITOR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/node_config.h"
#include "formats/options.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace tarnwik {

// Exit statuses of tarncfg.
constexpr int kSetupExitOk = 0;
constexpr int kSetupExitFiles = 1;  // a file is missing, of the wrong form, or cannot be written
constexpr int kSetupExitUsage = 2;  // the command line is wrong: command, argument or value

// What went wrong, in words for the sysop, and the exit status it ends with.
struct SetupError {
  std::string message;
  int exit_code;
};

// The largest node number: NodeNumber is a signed 16-bit integer.
constexpr int kLargestNode = 32767;

// The checks of command-line values. Each raises SetupError with
// kSetupExitUsage and a message naming the value.
// A decimal node number from 1 to 32767.
int ParseNodeArgument(std::string_view text);
// A decimal tone frequency in the signed 16-bit range (-32768 to 32767).
std::int16_t ParseToneArgument(std::string_view text);
// "on" or "off" (any case).
bool ParseSoundArgument(std::string_view text);
// The PcbDirectory to store for a directory argument: trimmed like every use
// of the field trims it, trailing "\" and "/" removed (the program appends
// "\PCBoard.dat"); empty, holding a control character, or longer than the
// 50-character field is refused.
std::string CheckDirectoryArgument(std::string_view text);

// The options file `init` writes: "v1.0 " at offset 0 and zero bytes in the
// other 280, which reads as SoundEnabled off and ToneFrequency 0 (the 1000 Hz
// default tone when sound is switched on); the fields the program does not
// interpret are zero, as a missing file reads.
std::string NewOptionsFile();

// The state of Tarnwik.opt as tarncfg show reports it.
struct OptionsFileState {
  bool exists = false;
  std::int64_t size = 0;
  OptionsRecord record;  // bytes past the end of a short file are zeros
};

// What ConfigFiles::RemoveNode did.
struct NodeRemoval {
  std::size_t records_before = 0;
  std::size_t records_left = 0;  // less than before: the file was cut
};

// One record of Tarnwik.cfg as read; `partial` when the file ends inside it.
struct NodeEntry {
  int node = 0;
  std::string pcb_directory;  // trimmed
  bool partial = false;
};

// The two files at their host names (already resolved from HomeDir). They
// are opened as tarncx opens them: never waiting on a FIFO or a device, and
// through a symbolic link at the name only when `links` is kFollowed; what
// is not a regular file is refused (kSetupExitFiles) with what stands there.
class ConfigFiles {
 public:
  ConfigFiles(FileSystem& fs, std::string options_path, std::string node_config_path,
              Links links = Links::kRefused);

  const std::string& options_path() const { return options_path_; }
  const std::string& node_config_path() const { return node_config_path_; }

  // Writes a new options file and an empty node file. Refuses (kSetupExitFiles,
  // nothing written) when either exists, unless `force`, which replaces both.
  void Init(bool force);

  // Sets node `node`'s PcbDirectory (a value from CheckDirectoryArgument).
  // When the file ends before the record, it grows to the end of the record
  // with blank records: blanks in PcbDirectory, zero bytes elsewhere; a
  // partial last record is completed the same way. Refuses when the file is
  // missing.
  void SetNodeDirectory(int node, std::string_view pcb_directory);

  // Removes node `node`'s record. The last record is cut off the file, and
  // with it the empty records before it (zero bytes, or the blank records a
  // growth writes), so the file ends with the last node that is set. A
  // record in the middle cannot go without moving the nodes after it, so it
  // is blanked: all 87 bytes zero, which is exactly what tarncx reads for a
  // record past the end of the file, so a run of that node ends as for a
  // node without a record. Refuses (kSetupExitFiles) a node the file holds no
  // record for, and a missing file.
  NodeRemoval RemoveNode(int node);

  // Sets or clears flag A2 (mask 40h of byte 283), the other 7 bits kept.
  void SetSoundEnabled(bool on);
  // Sets ToneFrequency, signed 16-bit little-endian at offset 25.
  void SetToneFrequency(std::int16_t hz);

  OptionsFileState ReadOptionsState() const;
  // Every record the node file holds, node 1 first; `exists` is set to whether
  // the file is there (an absent file has no records).
  std::vector<NodeEntry> ReadNodes(bool& exists) const;

  // Raises SetupError (kSetupExitFiles) unless Tarnwik.opt exists, is exactly
  // 285 bytes and starts with "v1.0 "; the message says what is wrong and
  // offers "tarncfg init --force".
  void CheckOptionsFile() const;

 private:
  std::string ReadWhole(const std::string& path) const;
  void WriteAt(const std::string& path, std::int64_t offset, std::string_view bytes,
               bool create_new) const;
  // Writes bytes [offset, offset + width) of `record` into Tarnwik.opt.
  void WriteField(const OptionsRecord& record, std::size_t offset, std::size_t width) const;

  FileSystem& fs_;
  std::string options_path_;
  std::string node_config_path_;
  Links links_;
};

// Copies the file `from` (the package's: a link there is followed, but only
// a regular file is read) to `to`, created new with the host's default mode.
// Raises SetupError (kSetupExitFiles) when `from` cannot be read or `to`
// cannot be written.
void CopyFile(FileSystem& fs, const std::string& from, const std::string& to);

}  // namespace tarnwik

#endif  // TARNWIK_SETUP_CONFIG_EDITOR_H_
