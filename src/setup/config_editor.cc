/*
 * Checks the text of command arguments and creates, reads and edits two files of fixed-size
 * records: one options record, and a node file in which a record's position is its node number.
 * The argument functions refuse bad text with a usage error, and ConfigFiles takes their results
 * without checking them again, so they have to run first. An edit reads the file, refuses a
 * missing one or a directory, changes the bytes in memory and writes them in place. File failures
 * are thrown as errors that name the file. CopyFile stands apart and makes a new file from an
 * existing one.
 */
#include "setup/config_editor.h"

#include <algorithm>
#include <optional>

#include "formats/text.h"
#include "platform/cp437.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "setup/setup_files.h"

namespace tarnwik {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A decimal integer: optional "-" or "+", then digits only. Nothing for any
// other text; values beyond about 1e18 stop growing (they are out of every range here).
std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // The index moves past the sign in the same step that tests it, so "+" is accepted and leaves
  // the number positive.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Catches both empty text and a sign with no digit after it.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Growth stops once value reaches 10^17, so the largest result is 999999999999999999, which
    // fits in 64 bits and cannot overflow. The loop still runs over the remaining characters, so a
    // long number with a letter near its end is refused as not a number.
    value = value < 100'000'000'000'000'000 ? value * 10 + (text[i] - '0') : value;
  }
  return negative ? -value : value;
}

// Usage and FilesError differ in the exit status they carry: the first is for a wrong command
// line, the second for a file that is missing, malformed or cannot be written.
SetupError Usage(std::string message) { return SetupError{std::move(message), kSetupExitUsage}; }
SetupError FilesError(std::string message) {
  return SetupError{std::move(message), kSetupExitFiles};
}

// The bytes of a blank record at `offset` within it: blanks in PcbDirectory,
// zeros elsewhere.
char BlankRecordByte(std::int64_t offset_in_record) {
  // The offset counts from the start of a record, not of the file, so callers reduce a file
  // position first.
  return offset_in_record >= kPcbDirectoryOffset &&
                 offset_in_record < kPcbDirectoryOffset + kPcbDirectoryWidth
             ? ' '
             : '\0';
}

}  // namespace

// The result is at least 1, which SetNodeDirectory and RemoveNode rely on: they compute (node - 1)
// times the record size, and 0 would give a position before the file. Text that is no number and a
// number out of range get different messages.
int ParseNodeArgument(std::string_view text) {
  auto value = ParseDecimal(text);
  if (!value) {
    throw Usage("node number " + Quoted(text) + " is not a number; nodes are numbered 1 to " +
                std::to_string(kLargestNode));
  }
  if (*value < 1 || *value > kLargestNode) {
    throw Usage("node number " + std::string(text) + " is out of range; nodes are numbered 1 to " +
                std::to_string(kLargestNode));
  }
  return static_cast<int>(*value);
}

// The range is that of a signed 16-bit integer, so the cast at the end loses nothing: "+440" gives
// 440, while "32768" is refused instead of wrapping to -32768.
std::int16_t ParseToneArgument(std::string_view text) {
  auto value = ParseDecimal(text);
  if (!value) throw Usage("tone " + Quoted(text) + " is not a number of Hz");
  if (*value < -32768 || *value > 32767) {
    throw Usage("tone " + std::string(text) +
                " is out of range; the tone field holds -32768 to 32767 (Hz)");
  }
  return static_cast<std::int16_t>(*value);
}

bool ParseSoundArgument(std::string_view text) {
  std::string upper = UpperCase(text);
  if (upper == "ON") return true;
  if (upper == "OFF") return false;
  throw Usage("sound takes \"on\" or \"off\", not " + Quoted(text));
}

std::string CheckDirectoryArgument(std::string_view text) {
  std::string dir = TrimBlanks(text);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  if (dir.empty()) {
    throw Usage("the directory " + Quoted(text) +
                " names no directory; give the directory that holds the node's PCBoard.dat");
  }
  for (unsigned char c : dir) {
    if (IsControlByte(c))
      throw Usage("the directory " + Quoted(text) + " holds a control character");
  }
  // The length is measured after trimming, so blanks around the name and trailing separators do
  // not count against the field width. SetNodeDirectory would cut a longer name without a word,
  // which makes this the place where the user hears of it.
  if (dir.size() > static_cast<std::size_t>(kPcbDirectoryWidth)) {
    throw Usage("the directory " + Quoted(dir) + " is " + std::to_string(dir.size()) +
                " characters long; the PcbDirectory field holds at most " +
                std::to_string(kPcbDirectoryWidth));
  }
  return dir;
}

// Only the version text is set; the other bytes stay as a new OptionsRecord has them.
// CheckOptionsFile compares with the same constant, so a file made here passes its version test.
std::string NewOptionsFile() {
  OptionsRecord record;
  record.SetOptionsVersion(OptionsRecord::kVersionText);
  return std::string(record.bytes.begin(), record.bytes.end());
}

ConfigFiles::ConfigFiles(FileSystem& fs, std::string options_path, std::string node_config_path,
                         Links links)
    : fs_(fs),
      options_path_(std::move(options_path)),
      node_config_path_(std::move(node_config_path)),
      links_(links) {}

std::string ConfigFiles::ReadWhole(const std::string& path) const {
  return ReadWholeFile(fs_, path, links_);
}

// Writes bytes at an offset and leaves the rest of the file as it was, unless create_new empties
// it first. Empty bytes together with create_new therefore leave an empty file, which is how Init
// makes the node file.
void ConfigFiles::WriteAt(const std::string& path, std::int64_t offset, std::string_view bytes,
                          bool create_new) const {
  try {
    std::shared_ptr<File> file = File::Open(fs_, path, OpenMode::kBinaryReadWrite, links_);
    if (create_new) file->Truncate(0);
    file->WriteAt(offset, bytes);
    // Closing inside the try block lets a RunError raised by the close be reported like one from
    // the write.
    file->Close();
  } catch (const RunError& e) {
    throw FileRefusal(fs_, "write", path, links_, e);
  }
}

// Without force, anything found at either path stops the command, even a directory, because only
// the success of Stat counts. With force that test is skipped, but the refusal test below still
// applies.
void ConfigFiles::Init(bool force) {
  if (!force) {
    std::vector<std::string> present;
    for (const std::string* path : {&options_path_, &node_config_path_}) {
      FileStatus status;
      if (fs_.Stat(*path, status).ok()) present.push_back(*path);
    }
    if (!present.empty()) {
      std::string names = ShownHostName(present[0]);
      if (present.size() > 1) names += " and " + ShownHostName(present[1]);
      throw FilesError(names + (present.size() > 1 ? " exist" : " exists") +
                       "; nothing was written. \"tarncfg init --force\" replaces both files "
                       "(every option and every node's directory is lost)");
    }
  }
  // Neither file is written when either would be refused.
  for (const std::string* path : {&options_path_, &node_config_path_}) {
    if (std::string refused = RefusedFileNote(fs_, *path, links_); !refused.empty()) {
      throw FilesError("cannot write " + ShownHostName(*path) + ": " + refused +
                       "; nothing was written");
    }
  }
  WriteAt(options_path_, 0, NewOptionsFile(), true);
  // An empty node file is a valid one: ReadNodes returns no entries for it, and SetNodeDirectory
  // adds records as they are needed.
  WriteAt(node_config_path_, 0, {}, true);
}

// Run before every change to the options file, so that a field is not written at a fixed offset
// into a file of another layout. It goes from existence to kind, size and version, because each
// test needs the one before it to have passed.
void ConfigFiles::CheckOptionsFile() const {
  FileStatus status;
  if (!fs_.Stat(options_path_, status).ok()) {
    throw FilesError(ShownHostName(options_path_) + " not found; \"tarncfg init\" creates it");
  }
  if (status.is_directory)
    throw FilesError(ShownHostName(options_path_) + " is a directory, not a file");
  OptionsFileState state = ReadOptionsState();
  // The state holds the size of the whole file even though at most one record is copied from it,
  // so a file that is too long is refused as well as one that is too short.
  if (state.size != kOptionsRecordSize) {
    throw FilesError(ShownHostName(options_path_) + " is " + std::to_string(state.size) +
                     " bytes long, not 285; nothing was written. \"tarncfg init --force\" "
                     "writes a new options file (and an empty node file)");
  }
  std::string version = state.record.OptionsVersion();
  if (version != OptionsRecord::kVersionText) {
    // Printable ASCII as itself, control and other bytes as "?".
    std::string shown;
    for (unsigned char c : version) shown += c < 0x80 ? PrintedByte(static_cast<char>(c)) : '?';
    throw FilesError(ShownHostName(options_path_) + " has the version text \"" + shown +
                     "\", not \"v1.0 \"; nothing was written. \"tarncfg init --force\" "
                     "writes a new options file (and an empty node file)");
  }
}

void ConfigFiles::SetSoundEnabled(bool on) {
  CheckOptionsFile();
  OptionsRecord record = ReadOptionsState().record;
  // The flag byte is read, changed in one flag and stored again, so the other options sharing that
  // byte keep their values.
  record.SetFlagByteA(WithOptionFlag(record.FlagByteA(), kSoundEnabledFlag, on));
  WriteField(record, OptionsRecord::kFlagByteAOffset, 1);
}

void ConfigFiles::SetToneFrequency(std::int16_t hz) {
  CheckOptionsFile();
  OptionsRecord record = ReadOptionsState().record;
  record.SetToneFrequency(hz);
  WriteField(record, OptionsRecord::kToneFrequencyOffset, 2);
}

// The width must match the field at that offset: 1 for the flag byte, 2 for the tone. Just those
// bytes go to the file, so the rest of the options are not rewritten.
void ConfigFiles::WriteField(const OptionsRecord& record, std::size_t offset,
                             std::size_t width) const {
  const std::string bytes(record.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          record.bytes.begin() + static_cast<std::ptrdiff_t>(offset + width));
  WriteAt(options_path_, static_cast<std::int64_t>(offset), bytes, false);
}

OptionsFileState ConfigFiles::ReadOptionsState() const {
  OptionsFileState state;
  FileStatus status;
  // A missing file and a directory both return the initial state with exists not set, and no error
  // is thrown.
  if (!fs_.Stat(options_path_, status).ok() || status.is_directory) return state;
  state.exists = true;
  std::string bytes = ReadWhole(options_path_);
  state.size = static_cast<std::int64_t>(bytes.size());
  // The copy is limited to the record size, so a longer file cannot run past the array, and a
  // shorter one leaves the remaining bytes at their initial values.
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), kOptionsRecordSize),
              state.record.bytes.begin());
  return state;
}

// Sets one node's directory, lengthening the file when it ends before that node's record does.
// Expects a node of 1 or more and a directory that has been through CheckDirectoryArgument.
void ConfigFiles::SetNodeDirectory(int node, std::string_view pcb_directory) {
  FileStatus status;
  if (!fs_.Stat(node_config_path_, status).ok()) {
    throw FilesError(ShownHostName(node_config_path_) + " not found; \"tarncfg init\" creates it");
  }
  if (status.is_directory)
    throw FilesError(ShownHostName(node_config_path_) + " is a directory, not a file");
  std::string bytes = ReadWhole(node_config_path_);
  const std::int64_t old_size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t record_start = static_cast<std::int64_t>(node - 1) * kNodeConfigRecordSize;
  const std::int64_t field_start = record_start + kPcbDirectoryOffset;
  const std::int64_t field_end = field_start + kPcbDirectoryWidth;
  const std::int64_t record_end = record_start + kNodeConfigRecordSize;

  // The file as it is to be: grown with blank records, then the field set.
  std::string wanted = bytes;
  // Filling starts at the old end of the file, and the remainder gives the place within a record,
  // so a partial last record is completed correctly. For node 3 in a file of one record, the loop
  // adds two records: a blank one for node 2 and the one for node 3.
  for (std::int64_t at = old_size; at < record_end; ++at) {
    wanted.push_back(BlankRecordByte(at % kNodeConfigRecordSize));
  }
  // The whole field is written and padded with blanks, so nothing of a longer old name remains
  // behind a shorter new one.
  for (int i = 0; i < kPcbDirectoryWidth; ++i) {
    wanted[static_cast<std::size_t>(field_start + i)] =
        i < static_cast<int>(pcb_directory.size()) ? pcb_directory[static_cast<std::size_t>(i)]
                                                   : ' ';
  }
  // One write from the first byte that may change to the last.
  const std::int64_t from = std::min(field_start, old_size);
  const std::int64_t to = std::max<std::int64_t>(field_end, wanted.size());
  WriteAt(node_config_path_, from,
          std::string_view(wanted).substr(static_cast<std::size_t>(from),
                                          static_cast<std::size_t>(to - from)),
          false);
}

namespace {

// Whether the record at `start` holds nothing: zero bytes, or a blank record.
bool EmptyRecord(const std::string& bytes, std::size_t start) {
  const std::size_t end = std::min(bytes.size(), start + kNodeConfigRecordSize);
  bool zeros = true, blank = true;
  for (std::size_t at = start; at < end; ++at) {
    zeros = zeros && bytes[at] == '\0';
    blank = blank && bytes[at] == BlankRecordByte(static_cast<std::int64_t>(at - start));
  }
  return zeros || blank;
}

}  // namespace

// Removes a node without renumbering the others. A record with others after it is cleared in
// place; the last one is cut off the file, along with the empty records just before it.
NodeRemoval ConfigFiles::RemoveNode(int node) {
  FileStatus status;
  if (!fs_.Stat(node_config_path_, status).ok()) {
    throw FilesError(ShownHostName(node_config_path_) + " not found; \"tarncfg init\" creates it");
  }
  if (status.is_directory)
    throw FilesError(ShownHostName(node_config_path_) + " is a directory, not a file");
  const std::string bytes = ReadWhole(node_config_path_);
  NodeRemoval removal;
  // Rounds up, so a partial record at the end counts as one: two and a half records give 3. An
  // empty file gives 0, and every node is then refused below.
  removal.records_before = (bytes.size() + kNodeConfigRecordSize - 1) / kNodeConfigRecordSize;
  const std::size_t start = static_cast<std::size_t>(node - 1) * kNodeConfigRecordSize;
  if (static_cast<std::size_t>(node) > removal.records_before) {
    throw FilesError(ShownHostName(node_config_path_) + " holds no record for node " +
                     std::to_string(node) + " (" + std::to_string(removal.records_before) +
                     (removal.records_before == 1 ? " record" : " records") +
                     "); nothing was written");
  }
  // Later records have to stay where they are, since their position is their node number; taking
  // the bytes out would turn node 4 into node 3.
  if (static_cast<std::size_t>(node) < removal.records_before) {
    removal.records_left = removal.records_before;
    WriteAt(node_config_path_, static_cast<std::int64_t>(start),
            std::string(kNodeConfigRecordSize, '\0'), false);
    return removal;
  }
  std::size_t keep = start;
  // Walks back over empty records and stops at the first one with content or at the start of the
  // file. With four records of which 2 and 3 are empty, removing node 4 moves keep from three
  // records down to one, and records_left is 1.
  while (keep > 0 && EmptyRecord(bytes, keep - kNodeConfigRecordSize)) {
    keep -= kNodeConfigRecordSize;
  }
  removal.records_left = keep / kNodeConfigRecordSize;
  try {
    File::Open(fs_, node_config_path_, OpenMode::kBinaryReadWrite, links_)
        ->Truncate(static_cast<std::int64_t>(keep));
  } catch (const RunError& e) {
    throw FileRefusal(fs_, "write", node_config_path_, links_, e);
  }
  return removal;
}

// The flag tells a missing file, or a directory in its place, from an empty file; the list is
// empty in each case. Records without a directory are listed too, so an entry's index is its node
// number minus 1.
std::vector<NodeEntry> ConfigFiles::ReadNodes(bool& exists) const {
  std::vector<NodeEntry> nodes;
  FileStatus status;
  exists = fs_.Stat(node_config_path_, status).ok() && !status.is_directory;
  if (!exists) return nodes;
  std::string bytes = ReadWhole(node_config_path_);
  for (std::size_t start = 0; start < bytes.size(); start += kNodeConfigRecordSize) {
    NodeConfigRecord record;
    // The last record may be shorter than the others; the bytes it lacks keep their initial
    // values, and the entry is marked partial.
    std::size_t have = std::min<std::size_t>(kNodeConfigRecordSize, bytes.size() - start);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), have, record.bytes.begin());
    NodeEntry entry;
    entry.node = static_cast<int>(start / kNodeConfigRecordSize) + 1;
    entry.pcb_directory = TrimBlanks(record.PcbDirectory());
    entry.partial = have < static_cast<std::size_t>(kNodeConfigRecordSize);
    nodes.push_back(std::move(entry));
  }
  return nodes;
}

void CopyFile(FileSystem& fs, const std::string& from, const std::string& to) {
  // The source is read completely before the target is created, so a source that cannot be read
  // leaves no empty target behind.
  const std::string bytes = ReadWholeFile(fs, from, Links::kFollowed);
  FileHandle out;
  if (const FileError opened =
          fs.Open(to, OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kExclusive, 0666, out)) {
    throw FilesError("cannot write " + ShownHostName(to) + ": " + HostErrorText(opened));
  }
  // A copy that fails half way is removed, so a later init copies again.
  auto fail = [&](std::string message) {
    fs.Close(out);
    fs.Unlink(to);
    throw FilesError(std::move(message));
  };
  std::size_t done = 0;
  // A write may take fewer bytes than offered, so the loop goes on from where the last one
  // stopped. A write that reports no error but takes nothing counts as a failure; otherwise the
  // loop would not end. An empty source skips the loop and gives an empty target.
  while (done < bytes.size()) {
    std::size_t put = 0;
    const FileError failed = fs.WriteAt(out, bytes.data() + done, bytes.size() - done,
                                        static_cast<std::int64_t>(done), put);
    if (failed || put == 0) {
      fail("cannot write " + ShownHostName(to) + ": " +
           (failed ? HostErrorText(failed) : "nothing written"));
    }
    done += put;
  }
  // Some write errors only show up at the close, so its result decides whether the copy is kept.
  // The handle has already been through Close here, which is why this path removes the file itself
  // instead of calling fail.
  if (const FileError closed = fs.Close(out)) {
    fs.Unlink(to);
    throw FilesError("cannot write " + ShownHostName(to) + ": " + HostErrorText(closed));
  }
}

}  // namespace tarnwik
