#include "callerid/bulletins.h"

#include <array>
#include <memory>

#include "callerid/caller_database.h"
#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/text.h"
#include "platform/file.h"
#include "program/file_helpers.h"
#include "program/run.h"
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

const char* TitleLine(Bulletin bulletin) {
  switch (bulletin) {
    case Bulletin::kBlocked:
      return "@X4F Caller ID Blocked @X0F";
    case Bulletin::kNotAvailable:
      return "@X4F Not Available @X0F";
    case Bulletin::kNoMatch:
      return "@X4F No Match Found @X0F";
  }
  return "";
}

std::string NumberForm(Run& run, std::string_view column) {
  return JoinFirstPieces(run, TrimBlanks(column), '-');
}

bool Equals(std::string_view column, std::string_view text) {
  return TextCompare(column, text) == 0;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

const char* BulletinFileName(Bulletin bulletin) {
  switch (bulletin) {
    case Bulletin::kBlocked:
      return "Blocked.BLT";
    case Bulletin::kNotAvailable:
      return "NotAvl.BLT";
    case Bulletin::kNoMatch:
      return "NoMatch.blt";
  }
  return "";
}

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
  out += TitleLine(bulletin);
  out += kSeparator;
  out += kCrLf;
  out += kCrLf;
  return out;
}

NumberForms ComputeNumberForms(Run& run, const CallerIdRow& row) {
  return {NumberForm(run, row.Get(Column::kPhone1)), NumberForm(run, row.Get(Column::kDataPhone)),
          NumberForm(run, row.Get(Column::kVoicePhone)),
          NumberForm(run, row.Get(Column::kLastPhoneNumber))};
}

std::vector<BulletinEntry> ClassifyRow(const CallerIdRow& row, const NumberForms& forms) {
  const std::string& last = row.Get(Column::kLastPhoneNumber);
  const std::string& previous = row.Get(Column::kPhone1);
  std::vector<BulletinEntry> entries;
  // 1. Changed number; a blank last number beside a previous one counts.
  if (!Equals(last, previous) && !Equals(last, "P") && !Equals(last, "O") &&
      !TrimBlanks(previous).empty()) {
    entries.push_back({Bulletin::kNoMatch, std::string(kChangedHeading)});
  }
  // 2. Not available.
  if (Equals(last, "O"))
    entries.push_back({Bulletin::kNotAvailable, std::string(kNotAvailableHeading)});
  // 3. No voice or no data number in the USERS file.
  if (forms.voice.empty() || forms.data.empty()) {
    entries.push_back({Bulletin::kNoMatch, std::string(kMissingHeading)});
  }
  // 4. Blocked.
  if (Equals(last, "P")) entries.push_back({Bulletin::kBlocked, std::string(kBlockedHeading)});
  // 5. No match: containment, so a seven-digit local CID at the end of a
  // ten-digit user number counts as found. An empty CID form would be found
  // in anything, hence the test for it.
  if (!forms.voice.empty() && !forms.data.empty() && !forms.previous.empty() &&
      !forms.cid.empty() && !Contains(forms.voice, forms.cid) && !Contains(forms.data, forms.cid) &&
      !Contains(forms.previous, forms.cid)) {
    entries.push_back({Bulletin::kNoMatch, std::string()});
  }
  return entries;
}

std::string EntryText(const CallerIdRow& row, std::string_view heading) {
  std::string out;
  auto line = [&](std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out += part;
    out += kCrLf;
  };
  if (!heading.empty()) line({heading});
  line({"@X07   User Name : ", row.Get(Column::kFullName),
        "   Last on : ", row.Get(Column::kLastDateOn)});
  line({"@X07   Last time on : ", row.Get(Column::kLastTimeOn),
        "  Prev. CID : ", row.Get(Column::kPhone1)});
  line({"@X07   Modem : ", row.Get(Column::kModemConnect),
        "   Prot : ", row.Get(Column::kProtocol)});
  line({"@X07   Comp : ", row.Get(Column::kCompression),
        "   CID Number : ", row.Get(Column::kLastPhoneNumber)});
  line({"@X07   Data Phone : ", row.Get(Column::kDataPhone),
        "   Voice Phone : ", row.Get(Column::kVoicePhone)});
  return out;
}

std::vector<std::string> WindowLines(const CallerIdRow& row) {
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
  };
  return {
      std::string(60, '*'),
      join({"User : ", row.Get(Column::kFullName), "   Last On :", row.Get(Column::kLastDateOn),
            "  Time : ", row.Get(Column::kLastTimeOn)}),
      join({"Modem : ", row.Get(Column::kModemConnect), "  Prot: ", row.Get(Column::kProtocol)}),
      join({"Comp : ", row.Get(Column::kCompression),
            "  CID : ", row.Get(Column::kLastPhoneNumber)}),
      join({"Data : ", row.Get(Column::kDataPhone), "  Voice : ", row.Get(Column::kVoicePhone),
            "  Prev. CID : ", row.Get(Column::kPhone1)}),
  };
}

std::ostream& operator<<(std::ostream& out, const BulletinEntry& entry) {
  return out << "{" << BulletinFileName(entry.bulletin) << ", \"" << entry.heading << "\"}";
}

void WriteBulletins(Run& run) {
  Console& console = run.console;
  WindowToolkit& windows = run.windows;
  IsamStore& table = *run.caller_table;

  console.SetColors(15, 1);
  console.Locate(25, 1);
  console.Print(CentreText(run, "Creating Bulletins.  Please Wait.."), false);

  // The three files stay open together until the run ends. Each entry is one
  // append, so a failing run leaves every entry written so far.
  std::array<std::shared_ptr<File>, kBulletinCount> files;
  for (int i = 0; i < kBulletinCount; ++i) {
    const auto bulletin = static_cast<Bulletin>(i);
    const std::string name = BulletinFileName(bulletin);
    // The failure flag is not looked at: a bulletin that cannot be deleted
    // (another process holds it) is still opened, and the new content then
    // follows the old.
    bool failed = false;
    DeleteIfExists(run, name, failed);
    std::shared_ptr<File>& file = files[static_cast<std::size_t>(i)];
    file = Step(run, [&] { return run.Open(name, OpenMode::kAppend); });
    const std::string header = BulletinHeader(bulletin);
    Step(run, [&] { file->Append(header); });
  }

  windows.ClearWindowArea();
  windows.SetWindowColors(14, 0);

  // The rows in FULLNAME order, read a chunk at a time (the run holds the
  // write lock: the table does not change meanwhile).
  constexpr std::size_t kRowsAtOnce = 512;
  RowCursor cursor;
  std::vector<std::string> buffers;
  while (!cursor.at_end) {
    buffers.clear();
    Step(run, [&] { table.ReadRows(cursor, kRowsAtOnce, buffers); });
    for (const std::string& buffer : buffers) {
      const CallerIdRow row = CallerIdRow::FromBuffer(buffer);

      windows.SetWindowColors(14, 0);
      for (const std::string& line : WindowLines(row)) windows.PrintInWindow(1, line);

      const NumberForms forms = ComputeNumberForms(run, row);
      for (const BulletinEntry& entry : ClassifyRow(row, forms)) {
        const std::string text = EntryText(row, entry.heading);
        File& file = *files[static_cast<std::size_t>(entry.bulletin)];
        Step(run, [&] { file.Append(text); });
      }
    }
  }

  windows.CloseTextWindow(6);
  console.SetColors(15, 0);
  console.Locate(25, 1);
  console.Print(CentreText(run, ""), false);
  console.Locate(24, 1);

  run.CloseAllFiles();
  throw EndRun{0};
}

}  // namespace tarnwik
