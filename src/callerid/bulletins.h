// The bulletin phase, the last phase of a node's processing: every row of the
// caller-ID table is classified and the three PCBoard bulletins (Blocked.BLT,
// NotAvl.BLT, NoMatch.blt) are written anew in the current working directory.
// The texts carry PCBoard @X colour codes as plain characters; every line ends
// in CR LF. The pure pieces (number forms, the five rules, the entry texts) are
// exposed for the tests and for anyone who needs to explain a bulletin.
#ifndef TARNWIK_CALLERID_BULLETINS_H_
#define TARNWIK_CALLERID_BULLETINS_H_

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "callerid/caller_id_row.h"

namespace tarnwik {

class NodeSeam;

// Needs the caller-ID table open in run.parts.caller_table with index CID1 current,
// the caller log closed, and the processing window (window 6) open and current.
// Each bulletin is written whole or not at all (platform/whole_file.h): other
// processes reading it meanwhile see the previous bulletin until the new one
// replaces it, whole; a symbolic link at a bulletin's name is replaced, never
// followed; a copy under another letter case (BLOCKED.BLT) is removed, and so
// are temporary files of a bulletin that a killed run left (an hour old). Every
// file and table operation is a retryable step of the node processing. Does
// not return: closes all files and ends the run with exit code 0 (throws
// EndRun{0}). A failing run leaves the previous bulletins as they were, and
// no temporary file.
// With `alerts`, every entry is also recorded in the alert history
// (callerid/alert_recorder.h).
class AlertRecorder;
void WriteBulletins(NodeSeam& run, AlertRecorder* alerts = nullptr);

// The three bulletins, in the order they are opened and written.
enum class Bulletin : int { kBlocked, kNotAvailable, kNoMatch };
constexpr int kBulletinCount = 3;

// The file name, without directory ("Blocked.BLT", "NotAvl.BLT", "NoMatch.blt").
const char* BulletinFileName(Bulletin bulletin);

// The six header lines of a bulletin, each ended by CR LF: three banner lines,
// an empty line, the separator + title + separator line, an empty line.
std::string BulletinHeader(Bulletin bulletin);

// The four values the rules compare, each NormalizeCidNumber(column)
// (callerid/phone_numbers.h); a caller with a run puts the SplitList frame
// around the call.
struct NumberForms {
  std::string previous;  // PHONE1
  std::string data;      // DATAPHONE
  std::string voice;     // VOICEPHONE
  std::string cid;       // LASTPHONENUMBER
};
NumberForms ComputeNumberForms(const CallerIdRow& row);

// One entry a rule gives a row: the bulletin it goes to and its heading line
// (empty for the headingless no-match entry).
struct BulletinEntry {
  Bulletin bulletin;
  std::string_view heading;  // one of the program's constant texts
  bool operator==(const BulletinEntry&) const = default;
};

// Rules 1 to 5 applied in order to one row (a row may get entries from
// several rules): 1 changed number (NoMatch), 2 not available "O" (NotAvl),
// 3 missing user-file number (NoMatch), 4 blocked "P" (Blocked), 5 CID form
// found in none of the voice, data and previous forms (NoMatch, no heading).
// Column equality is the store's text order (trailing blanks and letter case
// ignored); rule 5 is a containment test. The entries go into `entries`
// (emptied first), whose memory the next row reuses.
void ClassifyRow(const CallerIdRow& row, const NumberForms& forms,
                 std::vector<BulletinEntry>& entries);
// The number of the rule (1 to 5) that gave an entry of ClassifyRow.
int EntryRule(const BulletinEntry& entry);

// A column's text as it goes into a bulletin: every "@" is followed by
// "@X07", the colour the detail lines already have, so that PCBoard shows
// the "@" as the caller typed it and starts no colour code (@Xbf) or macro
// (@CLS@ and the like) at it; every control byte (00h-1Fh, 7Fh) is written
// as PrintedByte gives it ("?"), so no column can end a line, end the file or
// start an escape. A text without "@" or control bytes is unchanged, byte for
// byte.
// (The columns come from the caller log and the USERS file, which callers
// fill; doc/formats.md has the rule.)
std::string NeutralizePcbCodes(std::string_view text);
// NeutralizePcbCodes(text) appended to `out`.
void AppendNeutralized(std::string& out, std::string_view text);

// The entry's lines, CR LF each: the heading when not empty, then the five
// detail lines with every column at its full stored width, its "@"s and
// control bytes neutralized.
std::string EntryText(const CallerIdRow& row, std::string_view heading);
// EntryText(row, heading) appended to `out`.
void AppendEntryText(std::string& out, const CallerIdRow& row, std::string_view heading);

// The lines shown in the processing window for a row: line `line` (0 to
// kWindowLines - 1, no line end) appended to `out`.
constexpr int kWindowLines = 5;
void AppendWindowLine(std::string& out, const CallerIdRow& row, int line);

std::ostream& operator<<(std::ostream& out, const BulletinEntry& entry);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_BULLETINS_H_
