#include "callerid/bulletins.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "callerid/caller_id_row.h"
#include "callerid/process_node.h"
#include "callerid/processing_window.h"
#include "errors/error.h"
#include "errors/handler_groups.h"
#include "setup/display_codes.h"
#include "store/isam_store.h"
#include "store/row_by_row.h"
#include "support/fake_node_seam.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TestHost;

// A row with the call columns a caller log gives; only the compared columns
// vary between cases.
CallerIdRow Row(const char* name, const char* phone1, const char* data, const char* voice,
                const char* last) {
  // The arguments run name, PHONE1 (the number of the call before), data phone, voice phone, then
  // the last call's number. Swapping the first and the last number still compiles but turns a
  // changed number into a different case.
  CallerIdRow row;
  row.Set(Column::kFullName, name);
  row.Set(Column::kPhone1, phone1);
  row.Set(Column::kDataPhone, data);
  row.Set(Column::kVoicePhone, voice);
  row.Set(Column::kLastDateOn, "03-14-96");
  row.Set(Column::kLastTimeOn, "21:07");
  row.Set(Column::kLastPhoneNumber, last);
  row.Set(Column::kModemConnect, "CONNECT 28800/ARQ");
  row.Set(Column::kProtocol, "V34/LAPM");
  row.Set(Column::kCompression, "V42BIS");
  return row;
}

// Blanks fill the text up to the width, and a longer text would be cut to it, as a fixed-width
// column does.
std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

// The entry as the sysop reads it, spelled out here rather than taken from the
// program, so that a change of a label or a width shows.
std::string Entry(const char* heading, const CallerIdRow& r) {
  std::string out;
  if (heading != nullptr) out += std::string(heading) + "\r\n";
  out += "@X07   User Name : " + std::string(r.Get(Column::kFullName)) +
         "   Last on : " + std::string(r.Get(Column::kLastDateOn)) + "\r\n";
  out += "@X07   Last time on : " + std::string(r.Get(Column::kLastTimeOn)) +
         "  Prev. CID : " + std::string(r.Get(Column::kPhone1)) + "\r\n";
  out += "@X07   Modem : " + std::string(r.Get(Column::kModemConnect)) +
         "   Prot : " + std::string(r.Get(Column::kProtocol)) + "\r\n";
  out += "@X07   Comp : " + std::string(r.Get(Column::kCompression)) +
         "   CID Number : " + std::string(r.Get(Column::kLastPhoneNumber)) + "\r\n";
  out += "@X07   Data Phone : " + std::string(r.Get(Column::kDataPhone)) +
         "   Voice Phone : " + std::string(r.Get(Column::kVoicePhone)) + "\r\n";
  return out;
}

// Headings are compared whole, so the blank at the end of the CID Blocked one is part of the
// expected bytes.
constexpr const char* kChanged = "@X0FUser at diff. Caller ID number than last time.";
constexpr const char* kNoCid = "@X0FUser with no caller ID ability";
constexpr const char* kMissing = "@X0FUsers without a voice/data number in user file";
constexpr const char* kBlocked = "@X0FUser with CID Blocked ";
// A null pointer, not a text: Entry tests for it and then leaves out the heading line together
// with its CR LF.
constexpr const char* kNone = nullptr;  // the headingless no-match entry

// Six lines, the fourth and the sixth blank. The title brings its own colour codes, which is why
// two codes stand side by side in the fifth line.
std::string Header(const char* title) {
  return std::string("@X4F   Tarnwicket Caller ID Utility    @X0F\r\n") +
         "@X4F           Version 1.0             @X0F\r\n" +
         "@X4F    Caller Verification Report     @X0F\r\n" + "\r\n" +
         "@X0B ******************* @X0F" + title + "@X0B ******************* @X0F\r\n" + "\r\n";
}

// Passes every operation to the real table but makes one retrieve (counted
// from 0) fail with the given error number.
class FailingRetrieve final : public IsamStore {
 public:
  FailingRetrieve(std::unique_ptr<IsamStore> inner, int fail_at, int error)
      : inner_(std::move(inner)), fail_at_(fail_at), error_(error) {}
  void Open(const std::string& host_name, const std::string& table,
            const std::vector<ColumnSpec>& columns) override {
    inner_->Open(host_name, table, columns);
  }
  void CreateIndex(const std::string& index, const std::string& column) override {
    inner_->CreateIndex(index, column);
  }
  bool HasIndex(const std::string& index) override { return inner_->HasIndex(index); }
  void SetIndex(const std::string& index) override { inner_->SetIndex(index); }
  void SeekEqual(std::string_view key) override { inner_->SeekEqual(key); }
  bool AtEnd() const override { return inner_->AtEnd(); }
  void MoveFirst() override { inner_->MoveFirst(); }
  void MoveNext() override { inner_->MoveNext(); }
  void Retrieve(std::string& row) override {
    if (retrieves_++ == fail_at_) throw RunError(error_, "injected");
    inner_->Retrieve(row);
  }
  // Row by row, so that every row of a read passes Retrieve.
  BulkRows& Bulk() override { return row_by_row_; }
  void Insert(std::string_view row) override { inner_->Insert(row); }
  void Update(std::string_view row) override { inner_->Update(row); }
  void UpdateColumns(std::string_view row, const std::vector<bool>&) override { Update(row); }
  bool InsertIfAbsent(std::string_view row, std::string_view key) override {
    SeekEqual(key);
    if (!AtEnd()) return false;
    Insert(row);
    return true;
  }
  void BeginBatch() override {}
  void CommitBatch() override {}
  void BeginTransaction() override {}
  void CommitTransaction() override {}
  void CommitOpenBatch() override {}
  void ReleaseMemory() override {}
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  std::size_t RowLength() const override { return inner_->RowLength(); }
  std::string LostServer() const override { return std::string(); }
  const std::vector<ColumnSpec>& Columns() const override { return inner_->Columns(); }

 private:
  std::unique_ptr<IsamStore> inner_;
  RowByRow row_by_row_{*this};
  int fail_at_;
  int error_;
  // Counts attempts, the failed one included, not rows delivered.
  int retrieves_ = 0;
};

// Leaves the run as the node processing leaves it for the bulletins:
// CallerID.MDB in the run directory holding the rows (inserted in the order
// given) with CID1 current, and window 6 open and current.
void PrepareRun(TestHost& th, testing::FakeNodeSeam& run, const std::vector<CallerIdRow>& rows,
                int fail_at_retrieve = -1, int error = 0) {
  std::unique_ptr<IsamStore> table = MakeSqliteStore(*th.host.file_system);
  if (fail_at_retrieve >= 0) {
    table = std::make_unique<FailingRetrieve>(std::move(table), fail_at_retrieve, error);
  }
  table->Open(th.dir.path() + "/CallerID.MDB", "Table1", CallerIdColumns());
  table->CreateIndex("CID1", "FullName");
  table->SetIndex("CID1");
  for (const CallerIdRow& row : rows) table->Insert(row.ToBuffer());
  run.parts.caller_table = std::move(table);
  run.parts.windows.OpenTextWindow(kProcessingWindow);
}

struct BulletinFiles {
  std::string blocked, not_available, no_match;
};

// Runs the bulletin phase as the node processing leaves it: the table open
// with CID1 current, window 6 open and current.
BulletinFiles RunBulletins(const std::vector<CallerIdRow>& rows, int* exit_code = nullptr) {
  TestHost th;
  testing::FakeNodeSeam run(th.host);
  PrepareRun(th, run, rows);
  int code = -1;
  try {
    WriteBulletins(run);
    ADD_FAILURE() << "WriteBulletins returned";
  } catch (const EndRun& end) {
    code = end.exit_code;
  }
  if (exit_code != nullptr) *exit_code = code;
  EXPECT_FALSE(run.parts.caller_table->IsOpen()) << "all files are closed at the end";
  EXPECT_EQ(run.parts.windows.current(), 0) << "the processing window is closed";
  return {th.dir.Read("Blocked.BLT"), th.dir.Read("NotAvl.BLT"), th.dir.Read("NoMatch.blt")};
}

TEST(NumberForms, DashesGoAndAFourthGroupIsDropped) {
  struct Case {
    const char* column;
    const char* form;
  };
  // The columns are ten wide, so a dashed number is cut before it is formed.
  const Case cases[] = {
      {"3015550123", "3015550123"},
      {"301-555-0123", "30155501"},
      {"301-555-01", "30155501"},
      {"--301--555-", "301555"},
      {"30-15-55-0123", "301555"},
      {"  301-555   ", "301555"},
      {"P", "P"},
      {"", ""},
      {"---", ""},
      {"(301)5550123", "(301)55501"},
  };
  for (const Case& c : cases) {
    CallerIdRow row;
    row.Set(Column::kVoicePhone, c.column);
    row.Set(Column::kLastPhoneNumber, c.column);
    NumberForms forms = ComputeNumberForms(row);
    EXPECT_EQ(forms.voice, c.form) << c.column;
    EXPECT_EQ(forms.cid, c.form) << c.column;
  }
}

// The five rules, each case one table holding its rows, with the three files
// it must give after their headers.
TEST(WriteBulletins, RulesGiveExactlyTheseEntries) {
  // PHONE1 and the last number are both "O", so nothing has changed and only the NotAvl entry is
  // left.
  const CallerIdRow o_row = Row("OSCAR OWENS", "O", "3015550101", "3015550102", "O");
  const CallerIdRow o_lower = Row("OLGA ORR", "", "3015550103", "3015550104", "o");
  // The number 4105559999 is in neither phone column, yet no entry follows: with PHONE1 blank
  // there is no earlier call to compare with, and the no-match rule keeps quiet too.
  const CallerIdRow blank_prev = Row("BETTY BLANK", "", "3015550111", "3015550112", "4105559999");
  const CallerIdRow all_blank = Row("NEVER CALLED", "", "3015550121", "3015550122", "");
  const CallerIdRow no_voice = Row("NO VOICE", "", "3015550131", "", "");
  // Three dashes are not a blank column, but their form is empty, and it is the form that decides
  // whether a number is missing.
  const CallerIdRow no_data = Row("NO DATA", "", "---", "3015550132", "");
  // PHONE1 differs from "P", yet no changed-number entry is expected. The form "P" is found in
  // neither phone number, which adds the headingless entry to NoMatch.
  const CallerIdRow blocked = Row("PAT PRIVATE", "3015550141", "3015550142", "3015550143", "P");
  const CallerIdRow blocked_lower = Row("PAM PRIVATE", "P", "3015550144", "3015550145", "p");
  const CallerIdRow lost_cid = Row("LOU LOST", "3015550151", "3015550151", "3015550152", "");
  // A local call gives seven digits only. "5550161" is the tail of the voice number 3015550161, so
  // it counts as found although the two are not equal.
  const CallerIdRow local7 = Row("LOCAL SEVEN", "5550161", "3015550199", "3015550161", "5550161");
  const CallerIdRow moved =
      Row("MAX MOVED", "3015550171", "3015550172", "3015550171", "7035550100");
  // Here the seven digits 5550199 end neither 3015550181 nor 3015550182, so the row gets both the
  // changed entry and the headingless one.
  const CallerIdRow moved_local =
      Row("MIA MOVED", "5550181", "3015550181", "3015550182", "5550199");
  // The stored "301-555-01" has the form "30155501", the first eight digits of the voice number
  // 3015550123, so a number cut by its column is still found.
  const CallerIdRow cut = Row("CUT DASHES", "301-555-01", "3015550191", "3015550123", "301-555-01");
  // The last number is in no phone column, but the missing voice number is reported instead of the
  // headingless entry: the two never appear together in these cases.
  const CallerIdRow changed_missing =
      Row("CHANGED NOVOICE", "3015550201", "3015550202", "", "3015550203");
  const CallerIdRow stranger = Row("STRANGER DANGER", "", "", "", "2125550100");
  const CallerIdRow same =
      Row("SAME AGAIN", "3015550211", "3015550211", "3015550212", "3015550211");

  // The expected texts hold only what follows the header, so an empty one means a file of six
  // header lines, not a file that is absent.
  struct Case {
    const char* what;
    std::vector<CallerIdRow> rows;
    std::string blocked, not_available, no_match;  // after the six header lines
  };
  const Case cases[] = {
      {"empty table", {}, "", "", ""},
      {"O gives exactly one NotAvl entry", {o_row}, "", Entry(kNoCid, o_row), ""},
      {"o in lower case equals O", {o_lower}, "", Entry(kNoCid, o_lower), ""},
      {"blank PHONE1: no rule 1, no rule 5", {blank_prev}, "", "", ""},
      {"never called, both numbers present", {all_blank}, "", "", ""},
      {"never called, voice missing", {no_voice}, "", "", Entry(kMissing, no_voice)},
      {"data of dashes only is missing", {no_data}, "", "", Entry(kMissing, no_data)},
      {"P with all forms: Blocked + headingless NoMatch",
       {blocked},
       Entry(kBlocked, blocked),
       "",
       Entry(kNone, blocked)},
      {"p in lower case equals P; p form does not hold P",
       {blocked_lower},
       Entry(kBlocked, blocked_lower),
       "",
       Entry(kNone, blocked_lower)},
      {"blank CID beside a previous one is changed, never rule 5",
       {lost_cid},
       "",
       "",
       Entry(kChanged, lost_cid)},
      {"seven-digit CID at the end of the voice form is found", {local7}, "", "", ""},
      {"changed and found nowhere: rule 1 then rule 5",
       {moved},
       "",
       "",
       Entry(kChanged, moved) + Entry(kNone, moved)},
      {"changed local number found nowhere",
       {moved_local},
       "",
       "",
       Entry(kChanged, moved_local) + Entry(kNone, moved_local)},
      {"dashes in the stored CID and PHONE1", {cut}, "", "", ""},
      {"changed and missing voice: rule 1 then rule 3",
       {changed_missing},
       "",
       "",
       Entry(kChanged, changed_missing) + Entry(kMissing, changed_missing)},
      {"caller not in the USERS file", {stranger}, "", "", Entry(kMissing, stranger)},
      {"same number as last time and in the user file", {same}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int code = -1;
    // Each case gets a host, a table and a run of its own, so no row or bulletin carries over to
    // the next.
    BulletinFiles files = RunBulletins(c.rows, &code);
    EXPECT_EQ(code, 0);
    // Whole files are compared, which catches an extra entry or a wrong order as well as a missing
    // one.
    EXPECT_EQ(files.blocked, Header("@X4F Caller ID Blocked @X0F") + c.blocked);
    EXPECT_EQ(files.not_available, Header("@X4F Not Available @X0F") + c.not_available);
    EXPECT_EQ(files.no_match, Header("@X4F No Match Found @X0F") + c.no_match);
  }
}

TEST(WriteBulletins, RowsComeInFullNameOrderIgnoringCase) {
  // Each of the four rows lacks a data or a voice number, so each gives exactly one entry and the
  // file shows the reading order. They are inserted with zed first, so insertion order alone would
  // fail.
  const CallerIdRow zed = Row("zed zulu", "", "", "3015550001", "");
  const CallerIdRow adam = Row("Adam Able", "", "", "3015550002", "");
  const CallerIdRow bob = Row("BOB BAKER", "", "", "3015550003", "");
  const CallerIdRow amy = Row("adam able", "", "3015550004", "", "");  // ties keep insertion order
  BulletinFiles files = RunBulletins({zed, adam, bob, amy});
  EXPECT_EQ(files.no_match, Header("@X4F No Match Found @X0F") + Entry(kMissing, adam) +
                                Entry(kMissing, amy) + Entry(kMissing, bob) + Entry(kMissing, zed));
}

TEST(WriteBulletins, BlockedFifthHeaderLineByteForByte) {
  BulletinFiles files = RunBulletins({});
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop splits at CR LF and leaves start just past the last one. If that is the end of the
  // file, no text follows without a line end.
  for (std::size_t end; (end = files.blocked.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(files.blocked.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(start, files.blocked.size()) << "every line ends in CR LF";
  EXPECT_EQ(
      lines[4],
      "@X0B ******************* @X0F@X4F Caller ID Blocked @X0F@X0B ******************* @X0F");
  // The text between the two four-character colour codes is 35 wide, as in the two title lines
  // above it, so the coloured bar has a straight right edge.
  EXPECT_EQ(lines[2].size(), 4u + 35u + 4u);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[5], "");
}

TEST(WriteBulletins, OldBulletinsAreReplaced) {
  TestHost th;
  th.dir.Write("Blocked.BLT", "old text of another day\r\n");
  th.dir.Write("notavl.blt", "old text\r\n");  // found whatever its case
  // The replacement keeps the permissions of the file it replaces.
  std::filesystem::permissions(th.dir.path() + "/notavl.blt", std::filesystem::perms(0604));
  testing::FakeNodeSeam run(th.host);
  PrepareRun(th, run, {});
  EXPECT_THROW(WriteBulletins(run), EndRun);
  EXPECT_EQ(th.dir.Read("Blocked.BLT"), Header("@X4F Caller ID Blocked @X0F"));
  EXPECT_FALSE(th.dir.Exists("notavl.blt"));
  EXPECT_EQ(th.dir.Read("NotAvl.BLT"), Header("@X4F Not Available @X0F"));
  EXPECT_EQ(std::filesystem::status(th.dir.path() + "/NotAvl.BLT").permissions(),
            std::filesystem::perms(0604));
}

// A run killed while it wrote the bulletins leaves a temporary file; the
// next run removes those an hour older than the bulletin it writes, and keeps
// a fresh one (another node may be writing it) and any other file.
TEST(WriteBulletins, TemporaryFilesAKilledRunLeftAreRemoved) {
  TestHost th;
  const char* const kept[] = {".NotAvl.BLT.fresh123", ".Blocked.BLT.x", ".Blocked.BLTabcdefghi"};
  th.dir.Write(".Blocked.BLT.old12345", "part of a bulletin");
  for (const char* name : kept) th.dir.Write(name, "part");
  std::filesystem::last_write_time(
      th.dir.path() + "/.Blocked.BLT.old12345",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  std::filesystem::last_write_time(
      th.dir.path() + "/.Blocked.BLT.x",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  testing::FakeNodeSeam run(th.host);
  PrepareRun(th, run, {});
  EXPECT_THROW(WriteBulletins(run), EndRun);
  EXPECT_FALSE(th.dir.Exists(".Blocked.BLT.old12345"));
  for (const char* name : kept) EXPECT_TRUE(th.dir.Exists(name)) << name;
}

// A table read that fails part-way goes to the node processing's handler
// (here one that ends the run with the error's number, but performs the step
// again for a file another node holds, 70). An error that ends the run leaves
// the bulletins as they were (here: none) and no temporary file; a read
// performed again completes the run as if nothing had happened.
TEST(WriteBulletins, AFailingReadEndsTheRunOrIsRetried) {
  const CallerIdRow first = Row("ANN FIRST", "", "", "3015550001", "");
  const CallerIdRow second = Row("BEN SECOND", "", "", "3015550002", "");
  struct Case {
    int error;
    int exit_code;
    bool written;
  };
  const Case cases[] = {{57, 57, false}, {70, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TestHost th;
    testing::FakeNodeSeam run(th.host);
    PrepareRun(th, run, {first, second}, 1, c.error);
    run.TakeErrorsWith([](RunError& error) {
      if (error.number() != 70) throw EndRun{error.number()};
    });
    int code = -1;
    try {
      Procedure(run, procs::kProcessNode, [&] { WriteBulletins(run); });
      ADD_FAILURE() << "WriteBulletins returned";
    } catch (const EndRun& end) {
      code = end.exit_code;
    }
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(th.dir.Exists("NoMatch.blt"), c.written);
    if (c.written) {
      EXPECT_EQ(th.dir.Read("NoMatch.blt"), Header("@X4F No Match Found @X0F") +
                                                Entry(kMissing, first) + Entry(kMissing, second));
      EXPECT_EQ(th.dir.Read("Blocked.BLT"), Header("@X4F Caller ID Blocked @X0F"));
    }
    for (const auto& entry : std::filesystem::directory_iterator(th.dir.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

TEST(EntryText, ColumnsAtFullWidthExactlyAsStored) {
  CallerIdRow row = Row("JOHN DOE", "3015550123", "301555", "(301)55501", "P");
  // Written out in full instead of through Entry, so that the column widths are pinned too: "JOHN
  // DOE" fills 25 characters and "P" ten.
  EXPECT_EQ(EntryText(row, kBlocked),
            "@X0FUser with CID Blocked \r\n"
            "@X07   User Name : JOHN DOE                    Last on : 03-14-96\r\n"
            "@X07   Last time on : 21:07     Prev. CID : 3015550123\r\n"
            "@X07   Modem : CONNECT 28800/ARQ      Prot : V34/LAPM     \r\n"
            "@X07   Comp : V42BIS                 CID Number : P         \r\n"
            "@X07   Data Phone : 301555       Voice Phone : (301)55501\r\n");
  // The added 2 is the CR LF after the heading; what remains must be the same five lines.
  EXPECT_EQ(EntryText(row, ""), EntryText(row, kBlocked).substr(std::string(kBlocked).size() + 2));
}

// Caller-chosen text cannot give PCBoard codes of its own: each "@" in a
// column is shown as typed (it is followed by "@", which starts no code) and
// the inserted @X07 keeps the line's colour. Text without "@" is untouched.
TEST(EntryText, PcbCodesInCallerTextAreShownNotInterpreted) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"JOHN DOE", "JOHN DOE"},   {"", ""},
      {"@X4FRED", "@@X07X4FRED"}, {"@CLS@ JOE", "@@X07CLS@@X07 JOE"},
      {"JOE@", "JOE@@X07"},       {"@@", "@@X07@@X07"},
  };
  // An "@" grows to the five characters "@@X07", one at a time: "@@" gives ten characters, not one
  // escaped pair.
  for (const auto& c : cases) EXPECT_EQ(NeutralizePcbCodes(c.text), c.written) << c.text;

  // The codes are put in after the padding. "@X4F@PAUSE@" has 11 characters, so 14 blanks follow
  // to fill the 25 of the column, and the written line is longer than the column by the inserted
  // text.
  CallerIdRow row = Row("@X4F@PAUSE@", "30155@0123", "301555", "(301)55501", "@CLS@");
  row.Set(Column::kModemConnect, "CONNECT @X1E");
  const std::string text = EntryText(row, kBlocked);
  EXPECT_EQ(text, std::string("@X0FUser with CID Blocked \r\n") +
                      "@X07   User Name : @@X07X4F@@X07PAUSE@@X07" + std::string(14, ' ') +
                      "   Last on : 03-14-96\r\n"
                      "@X07   Last time on : 21:07     Prev. CID : 30155@@X070123\r\n"
                      "@X07   Modem : CONNECT @@X07X1E" +
                      std::string(8, ' ') +
                      "   Prot : V34/LAPM     \r\n"
                      "@X07   Comp : V42BIS                 CID Number : @@X07CLS@@X07     \r\n"
                      "@X07   Data Phone : 301555       Voice Phone : (301)55501\r\n");
}

// Every control byte of a caller's column is written as "?", one for one: the
// entry keeps its five lines and its columns, and no byte can end a line, end
// the file or start an escape. A column's "@" after a control byte is still
// neutralized.
TEST(EntryText, ControlBytesInCallerTextAreWrittenAsQuestionMarks) {
  std::vector<char> controls;
  for (int b = 0; b < 0x20; ++b) controls.push_back(static_cast<char>(b));
  controls.push_back('\x7F');
  // The row with `c` in the middle of every column a caller or USERS fills.
  auto with = [](char c) {
    CallerIdRow row = Row("", "3015550123", "301555", "(301)55501", "P");
    const std::string mark(1, c);
    row.Set(Column::kFullName, "JOHN " + mark + " DOE");
    row.Set(Column::kModemConnect, "CONNECT " + mark + "28800");
    row.Set(Column::kProtocol, "V34" + mark);
    row.Set(Column::kCompression, mark + "V42");
    row.Set(Column::kLastPhoneNumber, "301" + mark + "555");
    row.Set(Column::kDataPhone, "30" + mark + "1555");
    row.Set(Column::kVoicePhone, "(301)" + mark);
    row.Set(Column::kPhone1, mark + "3015550123");
    return row;
  };
  const std::string shown = EntryText(with('?'), kBlocked);
  for (const char c : controls) {
    const std::string text = EntryText(with(c), kBlocked);
    EXPECT_EQ(text, shown) << int{static_cast<unsigned char>(c)};
  }
  std::size_t line_ends = 0;
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos;
       at = shown.find("\r\n", at + 2)) {
    ++line_ends;
  }
  EXPECT_EQ(line_ends, 6u) << "the heading and the five detail lines";
  EXPECT_EQ(NeutralizePcbCodes("\x1B@X4F\r\n@CLS@\x1A"), "?@@X07X4F??@@X07CLS@@X07?");
}

// A Ctrl-Z in the first caller's name ends no bulletin early: a reader that
// stops at the first 1Ah (a DOS reader, tarncfg view) sees all three entries.
TEST(WriteBulletins, ACtrlZInACallersNameHidesNoLaterEntry) {
  CallerIdRow first = Row("", "", "", "3015550001", "");
  first.Set(Column::kFullName, std::string("ADAM \x1A ABLE"));
  const CallerIdRow second = Row("BOB BAKER", "", "", "3015550002", "");
  const CallerIdRow third = Row("CAROL COLE", "", "", "3015550003", "");
  const std::string no_match = RunBulletins({first, second, third}).no_match;
  const std::string seen = no_match.substr(0, no_match.find('\x1A'));
  EXPECT_EQ(seen, no_match);
  CallerIdRow shown = first;
  shown.Set(Column::kFullName, "ADAM ? ABLE");
  EXPECT_EQ(seen, Header("@X4F No Match Found @X0F") + Entry(kMissing, shown) +
                      Entry(kMissing, second) + Entry(kMissing, third));
  std::size_t names = 0;
  for (const DisplayLine& line : ParseDisplayFile(no_match)) {
    std::string text;
    for (const DisplaySpan& span : line) text += span.text;
    if (text.find("User Name : ") != std::string::npos) ++names;
  }
  EXPECT_EQ(names, 3u) << "tarncfg view shows every entry";
}

TEST(WindowLines, TheFiveLinesOfARow) {
  CallerIdRow row = Row("JOHN DOE", "3015550123", "301555", "(301)55501", "P");
  const std::array<std::string, 5> expected = {
      std::string(60, '*'),
      "User : " + Pad("JOHN DOE", 25) + "   Last On :03-14-96  Time : 21:07   ",
      "Modem : CONNECT 28800/ARQ     Prot: V34/LAPM     ",
      "Comp : V42BIS                CID : P         ",
      "Data : 301555      Voice : (301)55501  Prev. CID : 3015550123",
  };
  for (int line = 0; line < kWindowLines; ++line) {
    std::string text = "after ";
    AppendWindowLine(text, row, line);
    EXPECT_EQ(text, "after " + expected[static_cast<std::size_t>(line)]) << line;
  }
}

}  // namespace
}  // namespace tarnwik
