#include "callerid/bulletins.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "callerid/alert_recorder.h"
#include "callerid/caller_database.h"
#include "callerid/node_seam.h"
#include "callerid/phone_numbers.h"
#include "callerid/processing_window.h"
#include "errors/error.h"
#include "errors/file_role.h"
#include "errors/handler_groups.h"
#include "formats/text.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/whole_file.h"
#include "store/bulk_rows.h"
#include "store/isam_store.h"

namespace tarnwik {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// The banner's text between "@X4F" and "@X0F" is 35 characters on every line,
// so the red bar PCBoard draws from it has one width.
constexpr std::string_view kBanner1 = "   Tarnwicket Caller ID Utility    ";
constexpr std::string_view kBanner2 = "           Version 1.0             ";
constexpr std::string_view kBanner3 = "    Caller Verification Report     ";
static_assert(kBanner1.size() == 35 && kBanner2.size() == 35 && kBanner3.size() == 35);

constexpr std::string_view kSeparator = "@X0B ******************* @X0F";

constexpr std::string_view kChangedHeading = "@X0FUser at diff. Caller ID number than last time.";
constexpr std::string_view kNotAvailableHeading = "@X0FUser with no caller ID ability";
constexpr std::string_view kMissingHeading = "@X0FUsers without a voice/data number in user file";
constexpr std::string_view kBlockedHeading = "@X0FUser with CID Blocked ";

// Each bulletin's file name and the title in its header, in the order of Bulletin.
struct BulletinKind {
  const char* file_name;
  const char* title;
};
constexpr BulletinKind kBulletins[] = {
    {"Blocked.BLT", "@X4F Caller ID Blocked @X0F"},
    {"NotAvl.BLT", "@X4F Not Available @X0F"},
    {"NoMatch.blt", "@X4F No Match Found @X0F"},
};
static_assert(std::size(kBulletins) == kBulletinCount);

const BulletinKind& KindOf(Bulletin bulletin) { return kBulletins[static_cast<int>(bulletin)]; }

// A row buffer's line in the processing window (a WindowToolkit::LineMaker).
static_assert(kCallerIdRowLength <= WindowToolkit::kMaxLineBytes);
void MakeWindowLine(std::string_view buffer, int line, std::string& text) {
  AppendWindowLine(text, CallerIdRow::FromBuffer(buffer), line);
}

bool Equals(std::string_view column, std::string_view text) {
  return TextCompare(column, text) == 0;
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// Starts a bulletin's replacement: the host name it is written to is the
// directory its name resolves to and the name as the program spells it; the
// file it replaces is the one the name resolves to, in any letter case.
std::unique_ptr<WholeFile> StartBulletin(NodeSeam& run, const std::string& name) {
  const std::string resolved = run.parts.names.Resolve(name);
  return std::make_unique<WholeFile>(run.parts.file_system,
                                     resolved.substr(0, resolved.find_last_of('/') + 1) + name,
                                     run.parts.files, resolved);
}

// A temporary file older than this beside a bulletin just written was left by
// a run that was killed while it wrote the bulletins: a live run renames its
// temporary files within minutes of making them (its retries give up after
// about four), so none of a live run's is taken.
constexpr std::int64_t kLeftoverAgeNs = 3600LL * 1000000000;

// Removes what is stale beside a bulletin just written: a copy under another
// spelling (DOS had one file per name whatever its letter case: BLOCKED.BLT
// beside Blocked.BLT), and temporary files of the bulletin an hour older than
// it. A file that cannot be removed stays; nothing is raised.
void RemoveStaleCopies(NodeSeam& run, const std::string& target) {
  FileSystem& fs = run.parts.file_system;
  const auto slash = target.find_last_of('/');
  const std::string directory = target.substr(0, slash);
  const std::string name = target.substr(slash + 1);
  std::vector<std::string> names;
  if (!fs.ListDirectory(directory.empty() ? "/" : directory, names).ok()) return;
  FileStatus written;
  for (const std::string& other : names) {
    const std::string path = directory + "/" + other;
    if (other != name && UpperCase(other) == UpperCase(name)) {
      fs.Unlink(path);
    } else if (WholeFile::IsTemporaryOf(other, name)) {
      FileStatus left;
      if ((written.exists || fs.LinkStatus(target, written).ok()) &&
          fs.LinkStatus(path, left).ok() && left.mtime_ns < written.mtime_ns - kLeftoverAgeNs) {
        fs.Unlink(path);
      }
    }
  }
}

}  // namespace

const char* BulletinFileName(Bulletin bulletin) { return KindOf(bulletin).file_name; }

std::string BulletinHeader(Bulletin bulletin) {
  std::string out;
  for (std::string_view banner : {kBanner1, kBanner2, kBanner3}) {
    out += "@X4F";
    out += banner;
    out += "@X0F";
    out += kCrLf;
  }
  out += kCrLf;
  out += kSeparator;
  out += KindOf(bulletin).title;
  out += kSeparator;
  out += kCrLf;
  out += kCrLf;
  return out;
}

NumberForms ComputeNumberForms(const CallerIdRow& row) {
  return {NormalizeCidNumber(row.Get(Column::kPhone1)),
          NormalizeCidNumber(row.Get(Column::kDataPhone)),
          NormalizeCidNumber(row.Get(Column::kVoicePhone)),
          NormalizeCidNumber(row.Get(Column::kLastPhoneNumber))};
}

void ClassifyRow(const CallerIdRow& row, const NumberForms& forms,
                 std::vector<BulletinEntry>& entries) {
  const std::string_view last = row.Get(Column::kLastPhoneNumber);
  const std::string_view previous = row.Get(Column::kPhone1);
  const bool blocked = Equals(last, "P");
  const bool not_available = Equals(last, "O");
  entries.clear();
  // 1. Changed number; a blank last number beside a previous one counts.
  if (!blocked && !not_available && !Equals(last, previous) && !TrimmedView(previous).empty()) {
    entries.push_back({Bulletin::kNoMatch, kChangedHeading});
  }
  // 2. Not available.
  if (not_available) entries.push_back({Bulletin::kNotAvailable, kNotAvailableHeading});
  // 3. No voice or no data number in the USERS file.
  if (forms.voice.empty() || forms.data.empty()) {
    entries.push_back({Bulletin::kNoMatch, kMissingHeading});
  }
  // 4. Blocked.
  if (blocked) entries.push_back({Bulletin::kBlocked, kBlockedHeading});
  // 5. No match: containment, so a seven-digit local CID at the end of a
  // ten-digit user number counts as found. An empty CID form would be found
  // in anything, hence the test for it.
  if (!forms.voice.empty() && !forms.data.empty() && !forms.previous.empty() &&
      !forms.cid.empty() && !Contains(forms.voice, forms.cid) && !Contains(forms.data, forms.cid) &&
      !Contains(forms.previous, forms.cid)) {
    entries.push_back({Bulletin::kNoMatch, std::string_view()});
  }
}

int EntryRule(const BulletinEntry& entry) {
  switch (entry.bulletin) {
    case Bulletin::kBlocked:
      return 4;
    case Bulletin::kNotAvailable:
      return 2;
    case Bulletin::kNoMatch:
      break;
  }
  if (entry.heading.empty()) return 5;
  return entry.heading == kChangedHeading ? 1 : 3;
}

void AppendNeutralized(std::string& out, std::string_view text) {
  // Most columns hold neither: the runs between the bytes that change are
  // appended whole.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '@' && !IsControlByte(static_cast<unsigned char>(c))) continue;
    out.append(text, start, i - start);
    out += PrintedByte(c);
    // "@@" begins no code, and the colour set after it is the line's own.
    if (c == '@') out += "@X07";
    start = i + 1;
  }
  out.append(text, start);
}

std::string NeutralizePcbCodes(std::string_view text) {
  std::string out;
  AppendNeutralized(out, text);
  return out;
}

void AppendEntryText(std::string& out, const CallerIdRow& row, std::string_view heading) {
  auto line = [&](std::string_view label1, Column column1, std::string_view label2,
                  Column column2) {
    out += label1;
    AppendNeutralized(out, row.Get(column1));
    out += label2;
    AppendNeutralized(out, row.Get(column2));
    out += kCrLf;
  };
  if (!heading.empty()) {
    out += heading;
    out += kCrLf;
  }
  line("@X07   User Name : ", Column::kFullName, "   Last on : ", Column::kLastDateOn);
  line("@X07   Last time on : ", Column::kLastTimeOn, "  Prev. CID : ", Column::kPhone1);
  line("@X07   Modem : ", Column::kModemConnect, "   Prot : ", Column::kProtocol);
  line("@X07   Comp : ", Column::kCompression, "   CID Number : ", Column::kLastPhoneNumber);
  line("@X07   Data Phone : ", Column::kDataPhone, "   Voice Phone : ", Column::kVoicePhone);
}

std::string EntryText(const CallerIdRow& row, std::string_view heading) {
  std::string out;
  AppendEntryText(out, row, heading);
  return out;
}

void AppendWindowLine(std::string& out, const CallerIdRow& row, int line) {
  switch (line) {
    case 0:
      out.append(60, '*');
      break;
    case 1:
      AppendAll(out, {"User : ", row.Get(Column::kFullName), "   Last On :",
                      row.Get(Column::kLastDateOn), "  Time : ", row.Get(Column::kLastTimeOn)});
      break;
    case 2:
      AppendAll(out, {"Modem : ", row.Get(Column::kModemConnect),
                      "  Prot: ", row.Get(Column::kProtocol)});
      break;
    case 3:
      AppendAll(out, {"Comp : ", row.Get(Column::kCompression),
                      "  CID : ", row.Get(Column::kLastPhoneNumber)});
      break;
    case 4:
      AppendAll(out, {"Data : ", row.Get(Column::kDataPhone), "  Voice : ",
                      row.Get(Column::kVoicePhone), "  Prev. CID : ", row.Get(Column::kPhone1)});
      break;
    default:
      break;
  }
}

std::ostream& operator<<(std::ostream& out, const BulletinEntry& entry) {
  return out << "{" << BulletinFileName(entry.bulletin) << ", \"" << entry.heading << "\"}";
}

void WriteBulletins(NodeSeam& run, AlertRecorder* alerts) {
  Console& console = run.parts.console;
  WindowToolkit& windows = run.parts.windows;
  IsamStore& table = *run.parts.caller_table;

  console.SetColors(15, 1);
  console.Locate(25, 1);
  console.Print(Procedure(run, procs::kCentreText,
                          [&] { return CentreText("Creating Bulletins.  Please Wait.."); }),
                false);

  // Each bulletin is written whole or not at all: a reader (PCBoard showing
  // it to a caller) sees the previous bulletin until the new one replaces it
  // at the end, and a run that fails part-way leaves the previous ones.
  std::array<std::unique_ptr<WholeFile>, kBulletinCount> files;
  for (int i = 0; i < kBulletinCount; ++i) {
    const auto bulletin = static_cast<Bulletin>(i);
    const std::string name = BulletinFileName(bulletin);
    std::unique_ptr<WholeFile>& file = files[static_cast<std::size_t>(i)];
    run.parts.bulletin_name = name;
    file = FileStep(run, FileRole::kBulletin, [&] { return StartBulletin(run, name); });
    const std::string header = BulletinHeader(bulletin);
    FileStep(run, FileRole::kBulletin, [&] { file->Write(header); });
  }

  windows.ClearWindowArea();
  windows.SetWindowColors(14, 0);
  if (alerts != nullptr) alerts->Start();

  // The rows in FULLNAME order, read a chunk at a time (the run holds the
  // write lock: the table does not change meanwhile).
  constexpr std::size_t kRowsAtOnce = 512;
  RowCursor cursor;
  std::vector<std::string> buffers;
  std::string text;
  std::vector<BulletinEntry> entries;
  while (!cursor.at_end) {
    buffers.clear();
    FileStep(run, FileRole::kCallerDatabase,
             [&] { table.Bulk().ReadRows(cursor, kRowsAtOnce, buffers); });
    for (const std::string& buffer : buffers) {
      const CallerIdRow row = CallerIdRow::FromBuffer(buffer);
      ++run.parts.figures.rows;

      // Most rows scroll out of the window before anyone looks: their lines
      // are made only if they are drawn.
      windows.SetWindowColors(14, 0);
      windows.PrintLinesInWindow(kWindowLines, &MakeWindowLine, buffer);

      // The lists are split in a frame of the utility group (see formats/text.h).
      const NumberForms forms =
          Procedure(run, procs::kSplitList, [&] { return ComputeNumberForms(row); });
      ClassifyRow(row, forms, entries);
      for (const BulletinEntry& entry : entries) {
        text.clear();
        AppendEntryText(text, row, entry.heading);
        WholeFile& file = *files[static_cast<std::size_t>(entry.bulletin)];
        run.parts.bulletin_name = BulletinFileName(entry.bulletin);
        FileStep(run, FileRole::kBulletin, [&] { file.Write(text); });
        if (alerts != nullptr) alerts->Record(row, entry);
        ++run.parts.figures.entries[static_cast<std::size_t>(entry.bulletin)];
      }
    }
  }
  for (int i = 0; i < kBulletinCount; ++i) {
    WholeFile& file = *files[static_cast<std::size_t>(i)];
    run.parts.bulletin_name = BulletinFileName(static_cast<Bulletin>(i));
    FileStep(run, FileRole::kBulletin, [&] { file.Commit(); });
    RemoveStaleCopies(run, file.target());
  }
  if (alerts != nullptr) alerts->Finish();

  windows.CloseTextWindow(kProcessingWindow.number);
  console.SetColors(15, 0);
  console.Locate(25, 1);
  console.Print(Procedure(run, procs::kCentreText, [&] { return CentreText(""); }), false);
  console.Locate(24, 1);

  run.CloseAllFiles();
  throw EndRun{0};
}

}  // namespace tarnwik
