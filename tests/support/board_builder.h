// Builders for fixture boards: PCBoard.dat, USERS records and caller-log
// records as PCBoard writes them, and a whole node laid out in a directory.
#ifndef TARNWIK_TESTS_SUPPORT_BOARD_BUILDER_H_
#define TARNWIK_TESTS_SUPPORT_BOARD_BUILDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwik::testing {

// A Tarnwik.opt of 285 bytes with the version "v1.0 ", the tone and flag
// byte A given, zeros elsewhere.
std::string OptionsFile(std::int16_t tone = 0, std::uint8_t flags_a = 0);
// A Tarnwik.cfg of one record per directory (node 1 first): the directory in
// PcbDirectory, blanks elsewhere.
std::string NodeConfigFile(const std::vector<std::string>& pcb_directories);

// A PCBoard.dat of `line_count` CR LF lines: line 29 `users`, line 30
// `caller_log`, line 91 `node_suffix` (when the file has them); the other
// lines hold filler text.
std::string PcbDat(std::string_view users, std::string_view caller_log,
                   std::string_view node_suffix, int line_count = 91);
// The lines, each ended by CR LF.
std::string TextLines(const std::vector<std::string>& lines);

// One 400-byte USERS record: the name at 0 (25), the password at 25 (36), the
// data number at 61 (13), the voice number at 74 (13); the rest filler.
std::string UserRecordBytes(std::string_view name, std::string_view data_phone,
                            std::string_view voice_phone, std::string_view password = "SECRET-PW");

// One 64-byte caller-log record: the text cut or padded with blanks to 62,
// then CR LF.
std::string LogRecord(std::string_view text);
// Records for each text, in order.
std::string LogRecords(const std::vector<std::string>& texts);

// Caller-log texts as PCBoard writes them (the positions the processing reads).
// "12-21-95 (10:48)      JOHN DOE (R) ..." : date at 1, time at 11, name at 22.
std::string NameLine(std::string_view name, std::string_view date = "12-21-95",
                     std::string_view time = "10:48", std::string_view security = "(R)");
// "      MODEM: CONNECT 14400 PROT: LAPM COMP: V.42 BIS": words 2 and 3 the
// connect text, word 5 the protocol, words 7 to 9 the compression.
std::string ModemLine(std::string_view connect = "CONNECT 14400",
                      std::string_view protocol = "LAPM", std::string_view compression = "V.42 BIS",
                      std::string_view label = "MODEM:");
// "      CID: DATE = 1221 TIME = 1048 NMBR = 3015550123": the fourth "="-piece
// is the number.
std::string CidLine(std::string_view number, std::string_view label = "CID:");
// 62 asterisks: the line that ends a call block.
std::string EndLine();
// A whole call: name line, modem line, caller-ID line, end line.
std::vector<std::string> Call(std::string_view name, std::string_view number,
                              std::string_view date = "12-21-95", std::string_view time = "10:48");
// The marker pair a run appends.
std::vector<std::string> MarkerPair();

// Appends `more` to `lines`.
void Append(std::vector<std::string>& lines, const std::vector<std::string>& more);

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_BOARD_BUILDER_H_
