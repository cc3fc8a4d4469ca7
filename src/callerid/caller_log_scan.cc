#include "callerid/caller_log_scan.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "callerid/call_rows.h"
#include "callerid/caller_matching.h"
#include "callerid/node_seam.h"
#include "callerid/node_state.h"
#include "callerid/processing_window.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "formats/text.h"

namespace tarnwik {
namespace {

// The pieces the modem and caller-ID lines are split into as far as their
// columns use them: the words up to the ninth (the line holds 11), the
// pieces up to the fourth (of 5). A piece is the same whatever follows it.
constexpr int kModemWords = 9;
constexpr int kCallerIdPieces = 4;
constexpr int kEndLineStars = 60;
const std::string kStars62(62, '*');

// Reads record n; every record read becomes the record last read.
CallerLogRecord ReadRecord(NodeState& node, std::int64_t n) {
  CallerLogRecord record =
      FileStep(node.run, FileRole::kCallerLog, [&] { return node.caller_log->Read(n); });
  node.last_record_number = n;
  return record;
}

// The marker search without its status line. It leaves the log as a read of
// every record from the first, stopping at the marker or at the first short
// read, would: that record is the one last read.
void SeekMarker(NodeState& node) {
  const CallerLog::Found found = FileStep(
      node.run, FileRole::kCallerLog, [&] { return node.caller_log->FindText(1, kMarkerSign); });
  node.last_record = ReadRecord(node, found.record);
  if (found.holds_text) {
    node.scan_position = found.record - 1;
    return;
  }
  // No marker: back to the start of the log. The scan advances before its
  // first read, so position 0 makes record 1 the first record it tests.
  node.caller_log->Rewind();
  node.scan_position = 0;
}

}  // namespace

bool IsNameLine(const CallerLogRecord& record) {
  if (record.At(3) != '-' || record.At(6) != '-') return false;
  // "(A)", "(G)" or "(R)" anywhere: one pass over the "("s.
  const std::string_view text = record.Text();
  for (std::size_t at = text.find('('); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('(', at + 1)) {
    const char mark = text[at + 1];
    if ((mark == 'A' || mark == 'G' || mark == 'R') && text[at + 2] == ')') return true;
  }
  return false;
}

bool IsModemLine(const CallerLogRecord& record) {
  // UpperCase(chars) == "MODEM:", compared in place: every record is tested.
  constexpr std::string_view kModem = "MODEM:";
  const std::string_view chars = record.Chars(7, static_cast<int>(kModem.size()));
  if (chars.size() != kModem.size()) return false;
  for (std::size_t i = 0; i < kModem.size(); ++i) {
    const char c = chars[i];
    if (c != kModem[i] && !(kModem[i] != ':' && c == kModem[i] - 'A' + 'a')) return false;
  }
  return true;
}

bool IsCallerIdLine(const CallerLogRecord& record) { return record.Chars(7, 4) == "CID:"; }

bool IsEndLine(const CallerLogRecord& record) {
  std::string_view head = record.Chars(1, kEndLineStars);
  return std::all_of(head.begin(), head.end(), [](char c) { return c == '*'; });
}

bool ApplyLineTests(NodeSeam& run, const CallerLogRecord& record, CallerIdRow& row) {
  if (IsNameLine(record)) {
    std::string_view name = record.Chars(22, 25);
    // Cut before the first "(" (the security mark); nothing is trimmed.
    row.Set(Column::kFullName, name.substr(0, name.find('(')));
    row.Set(Column::kLastTimeOn, record.Chars(11, 5));
    row.Set(Column::kLastDateOn, record.Chars(1, 8));
  }
  if (IsModemLine(record)) {
    std::array<std::string_view, kModemWords> words;
    Procedure(run, procs::kSplitList, [&] { SplitPieces(record.Text(), " ", words); });
    for (int w : {1, 2, 4, 6, 7, 8}) words[w] = TrimmedView(words[w]);
    // The joined words are at most the line's 62 characters.
    std::array<char, kCallerLogTextWidth> joined;
    auto join = [&](std::initializer_list<std::string_view> parts) -> std::string_view {
      std::size_t size = 0;
      for (std::string_view part : parts) {
        std::copy(part.begin(), part.end(), joined.data() + size);
        size += part.size();
      }
      return {joined.data(), size};
    };
    row.Set(Column::kModemConnect, join({words[1], " ", words[2]}));
    row.Set(Column::kProtocol, words[4]);
    row.Set(Column::kCompression, join({words[6], " ", words[7], " ", words[8]}));
  }
  if (IsCallerIdLine(record)) {
    std::array<std::string_view, kCallerIdPieces> pieces;
    Procedure(run, procs::kSplitList, [&] { SplitPieces(record.Text(), "=", pieces); });
    row.Set(Column::kLastPhoneNumber, TrimmedView(pieces[3]));
  }
  return IsEndLine(record);
}

void BlankCallColumns(CallerIdRow& row) {
  for (Column c : {Column::kFullName, Column::kLastDateOn, Column::kLastTimeOn,
                   Column::kLastPhoneNumber, Column::kModemConnect, Column::kProtocol,
                   Column::kCompression, Column::kDataPhone, Column::kVoicePhone}) {
    row.Blank(c);
  }
}

void FindMarker(NodeState& node) {
  ShowStatus(node.run, 15, 1, "Finding Last Processed Record.  Please Wait..");
  SeekMarker(node);
}

namespace {

// The block loop of the scan: blocks from the record after ScanPosition until
// a short read.
void ScanBlocks(NodeState& node) {
  NodeSeam& run = node.run;
  WindowToolkit& window = run.parts.windows;
  CallerLog& log = *node.caller_log;
  while (!log.at_end()) {
    window.SetWindowColors(14, 0);
    window.PrintInWindow(PrintMode::kCentred, node.last_record.Text());
    ++node.scan_position;
    node.last_record = ReadRecord(node, node.scan_position);
    window.SetWindowColors(15, 0);
    window.PrintInWindow(PrintMode::kCentred, node.last_record.Text());
    BlankCallColumns(node.row);
    for (;;) {
      node.last_record = ReadRecord(node, node.scan_position);
      if (ApplyLineTests(run, node.last_record, node.row)) {
        window.SetWindowColors(14, 0);
        window.PrintInWindow(PrintMode::kCentred, kStars62);
        break;  // ScanPosition stays on the end line
      }
      ++node.scan_position;
      if (node.last_record.short_read) break;
    }
    FinishCall(node);
  }
}

// Reads the calls PCBoard appended since the scan met the end of the log, so
// that the marker never goes after calls that were not read; returns the
// log's length as it then is.
std::int64_t ReadAppendedCalls(NodeState& node) {
  CallerLog& log = *node.caller_log;
  for (;;) {
    const std::int64_t length =
        FileStep(node.run, FileRole::kCallerLog, [&] { return log.Length(); });
    // The record whose short read ended the scan; the records before it were
    // read whole. (A marker found in a short record ends the scan before it
    // reads anything: that record is the marker's.)
    const std::int64_t short_record = node.last_record_number;
    if (length < (short_record - 1) * kCallerLogRecordSize) {
      // Shorter than what was read whole: the log was cut and written anew in
      // place. Its calls are read again from its first marker, so the marker
      // never follows records that were not read.
      log.Forget();
      log.Rewind();
      SeekMarker(node);
      ScanBlocks(node);
      continue;
    }
    if (length < short_record * kCallerLogRecordSize) return length;
    log.Rewind();
    node.scan_position = short_record - 1;
    ScanBlocks(node);
  }
}

}  // namespace

void ScanCallerLog(NodeState& node) {
  NodeSeam& run = node.run;
  WindowToolkit& window = run.parts.windows;
  window.ClearWindowArea();
  ShowStatus(run, 15, 0, "Reading Caller Log.  Please Wait..");
  window.SetWindowCursor(1, 1);
  ScanBlocks(node);
  // Calls that arrived meanwhile belong to this scan (and its transaction).
  ReadAppendedCalls(node);
  // The scan's lookups are done: the writes of the held calls, which fill
  // the table's page cache, take the index's memory instead of more. (A call
  // appended before the marker reads the USERS file again.)
  node.user_index.Release();
  WriteHeldCalls(node);
}

void WriteMarker(NodeState& node) {
  CallerLog& log = *node.caller_log;
  const std::int64_t length = ReadAppendedCalls(node);
  WriteHeldCalls(node);
  const CallerLogRecord marker = CallerLogRecord::FromText(kMarkerText);
  const CallerLogRecord stars = CallerLogRecord::FromText(kStars62);
  if (length % kCallerLogRecordSize != 0) {
    // The incomplete last record is overwritten.
    const std::int64_t m = length / kCallerLogRecordSize + 1;
    FileStep(node.run, FileRole::kCallerLog, [&] { log.Write(m, marker); });
    FileStep(node.run, FileRole::kCallerLog, [&] { log.Write(m + 1, stars); });
  } else {
    // One write at the end as it then is: a record PCBoard appends after the
    // length was measured is never overwritten, and is read below.
    const std::int64_t landed = FileStep(node.run, FileRole::kCallerLog, [&] {
      return log.AppendRecords({marker, stars});
    });
    if (landed != length) {
      log.Forget();
      log.Rewind();
      if (landed > length) {
        // Records appended just before the marker: read from the first.
        node.scan_position = length / kCallerLogRecordSize;
      } else {
        // The log was cut and written anew meanwhile: read again from its
        // first marker, or from its start when that marker is this one.
        SeekMarker(node);
        if (node.last_record_number > landed / kCallerLogRecordSize) {
          log.Rewind();
          node.scan_position = 0;
        }
      }
      ScanBlocks(node);
      WriteHeldCalls(node);
    }
  }
  log.Close();
  node.caller_log.reset();
  // No call is held after the marker: the bulletins take the memory of the
  // held names.
  node.held_calls.Release();
}

}  // namespace tarnwik
