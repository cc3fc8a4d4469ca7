// The phases that work on the node's caller log: the search for the marker
// the previous run left, the scan of the call blocks after it, and the new
// marker. The log is open for record reading and writing, shared: PCBoard may
// append to it meanwhile, and the scan reads strictly forward.
#ifndef TARNWIK_CALLERID_CALLER_LOG_SCAN_H_
#define TARNWIK_CALLERID_CALLER_LOG_SCAN_H_

#include <string>
#include <string_view>

#include "callerid/caller_id_row.h"
#include "formats/caller_log.h"

namespace tarnwik {

class NodeSeam;
struct NodeState;

// What FindMarker looks for anywhere in a record's text.
constexpr std::string_view kMarkerSign = "Tarnwicket Caller";
// The marker line's text (padded with blanks to 62 in the record).
constexpr std::string_view kMarkerText = "      Tarnwicket Caller Log Utility Done";

// The line tests. Each returns whether the record is such a line.
// Name line: character 3 and 6 are "-" and the text holds "(A)", "(G)" or "(R)".
bool IsNameLine(const CallerLogRecord& record);
// Modem line: characters 7 to 12, upper-cased, are "MODEM:".
bool IsModemLine(const CallerLogRecord& record);
// Caller-ID line: characters 7 to 10 are exactly "CID:".
bool IsCallerIdLine(const CallerLogRecord& record);
// End line: characters 1 to 60 are all "*".
bool IsEndLine(const CallerLogRecord& record);

// Applies every line test in order to the record, each that holds setting its
// columns of `row` (name line: FULLNAME, LASTTIMEON, LASTDATEON; modem line:
// MODEMCONNECT, PROTOCOL, COMPRESSION; caller-ID line: LASTPHONENUMBER).
// Returns true for an end line.
bool ApplyLineTests(NodeSeam& run, const CallerLogRecord& record, CallerIdRow& row);

// Blanks the call columns of the row: FULLNAME, LASTDATEON, LASTTIMEON,
// LASTPHONENUMBER, MODEMCONNECT, PROTOCOL, COMPRESSION, DATAPHONE, VOICEPHONE.
void BlankCallColumns(CallerIdRow& row);

// Reads forward from record 1 to the first record holding the marker sign, or
// to the first short read. Marker at record n: ScanPosition n - 1. None: the
// reading position back at the start of the log and ScanPosition 0, so that
// the scan starts at record 1.
void FindMarker(NodeState& node);

// Reads every call block after ScanPosition, shows it in the processing
// window and hands each block to FinishCall. When the log has grown past the
// record whose short read ended the scan (PCBoard appended a call
// meanwhile), the scan goes on from that record. When it has become shorter
// than the records the scan read whole (cut and written anew in place), it is
// read again from its first marker. A marker found in a short record ends
// the scan before it reads anything. The calls still held are written at the
// end (WriteHeldCalls).
void ScanCallerLog(NodeState& node);

// Writes the marker line as record (log length / 64) + 1 and the line of 62
// asterisks after it, then closes the caller log. Calls appended since the
// scan ended are read and written first, so the marker never follows a call
// that was not stored. The pair is one write at the end of the log as it is at
// that moment (PCBoard may append meanwhile: its record is not overwritten,
// and is read and written when it lands before the pair); an incomplete last
// record is overwritten in place.
void WriteMarker(NodeState& node);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_CALLER_LOG_SCAN_H_
