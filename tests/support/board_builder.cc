/*
 * Builds the contents of fixture files and log lines as strings; writing them to disk is left to
 * the caller. Record builders set their fields through the formats types or PutText, so offsets
 * and lengths are defined in one place. The line builders return bare text with no line end; Call
 * groups them into one block, and LogRecords turns such a list into fixed-size records.
 */
#include "support/board_builder.h"

#include "formats/caller_log.h"
#include "formats/node_config.h"
#include "formats/options.h"
#include "formats/pcboard_files.h"
#include "formats/record_field.h"
#include "formats/users_file.h"

namespace tarnwik::testing {
namespace {

// Cuts first and pads second, so the result is exactly `width` characters: Field("9:05", 5) gives
// "9:05 ", and a longer text loses its tail.
std::string Field(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string OptionsFile(std::int16_t tone, std::uint8_t flags_a) {
  OptionsRecord options;  // zeros
  options.SetOptionsVersion("v1.0 ");
  options.SetToneFrequency(tone);
  options.SetFlagByteA(flags_a);
  return std::string(options.bytes.begin(), options.bytes.end());
}

std::string NodeConfigFile(const std::vector<std::string>& pcb_directories) {
  std::string file;
  for (const std::string& directory : pcb_directories) {
    NodeConfigRecord record;
    // Must come before SetPcbDirectory, since filling afterwards would wipe the directory.
    record.bytes.fill(' ');
    record.SetPcbDirectory(directory);
    file.append(record.bytes.begin(), record.bytes.end());
  }
  return file;
}

std::string TextLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string PcbDat(std::string_view users, std::string_view caller_log,
                   std::string_view node_suffix, int line_count) {
  std::vector<std::string> lines;
  // Counted from 1 to match the line constants. A smaller `line_count` drops the later lines
  // silently: 30 keeps the users and caller-log lines but never reaches the node suffix at 91.
  for (int n = 1; n <= line_count; ++n) {
    if (n == kUsersFileLine) {
      lines.emplace_back(users);
    } else if (n == kCallerLogLine) {
      lines.emplace_back(caller_log);
    } else if (n == kNodeSuffixLine) {
      lines.emplace_back(node_suffix);
    } else {
      lines.push_back("line " + std::to_string(n));
    }
  }
  return TextLines(lines);
}

std::string UserRecordBytes(std::string_view name, std::string_view data_phone,
                            std::string_view voice_phone, std::string_view password) {
  // Filler is a letter rather than a blank, so a read that strays outside the four fields picks up
  // x's.
  std::string record(kUserRecordSize, 'x');
  PutText(record, kUserNameField, name);
  PutText(record, kUserPasswordField, password);
  PutText(record, kDataPhoneField, data_phone);
  PutText(record, kVoicePhoneField, voice_phone);
  return record;
}

std::string LogRecord(std::string_view text) {
  // The copy is made before the temporary CallerLogRecord ends with this statement.
  return std::string(CallerLogRecord::FromText(text).Record());
}

std::string LogRecords(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += LogRecord(t);
  return out;
}

// Date 8, " (" 2, time 5, ")" 1 and five blanks make 21 characters, which puts the name at 22. The
// name is not padded, so the security mark moves with its length.
std::string NameLine(std::string_view name, std::string_view date, std::string_view time,
                     std::string_view security) {
  // Positions 1-8 date, 10-16 "(time)", 22 on the name and its security mark.
  return Field(date, 8) + " (" + Field(time, 5) + ")" + "     " + std::string(name) + " " +
         std::string(security) + " DULUTH, MN";
}

// Readers count words, so the connect text needs two of them: a one-word text would move the
// protocol from word 5 to word 4.
std::string ModemLine(std::string_view connect, std::string_view protocol,
                      std::string_view compression, std::string_view label) {
  return "      " + std::string(label) + " " + std::string(connect) +
         " PROT: " + std::string(protocol) + " COMP: " + std::string(compression);
}

std::string CidLine(std::string_view number, std::string_view label) {
  return "      " + std::string(label) + " DATE = 1221 TIME = 1048 NMBR = " + std::string(number);
}

// 62 fills the text part of a log record exactly, so LogRecord adds no blanks.
std::string EndLine() { return std::string(62, '*'); }

std::vector<std::string> Call(std::string_view name, std::string_view number, std::string_view date,
                              std::string_view time) {
  return {NameLine(name, date, time), ModemLine(), CidLine(number), EndLine()};
}

std::vector<std::string> MarkerPair() {
  return {"      Tarnwicket Caller Log Utility Done", std::string(62, '*')};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

}  // namespace tarnwik::testing
