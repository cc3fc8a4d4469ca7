// Micro-benchmarks of the processing's hot paths: reading caller-log records,
// the line tests, the user lookup, a store seek + update in a batch, and a
// bulletin entry. Each works on files in a scratch directory below /tmp.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "callerid/bulletins.h"
#include "callerid/caller_id_row.h"
#include "callerid/caller_log_scan.h"
#include "callerid/user_index.h"
#include "formats/caller_log.h"
#include "formats/users_file.h"
#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/file.h"
#include "platform/host.h"
#include "program/run.h"
#include "store/isam_store.h"
#include "store/sqlite_store.h"

namespace tarnwik {
namespace {

namespace fs = std::filesystem;

// A scratch directory for the whole program, removed at exit.
const std::string& Scratch() {
  static const std::string dir = [] {
    // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarnwik-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return dir;
}

struct ScratchRemover {
  ~ScratchRemover() { fs::remove_all(Scratch()); }
} remover;

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so the same path is written again; trunc makes each call start from an empty file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes one 64-byte log record: 62 characters of text, then CR LF. A 22-character line gains 40
// blanks, and a text longer than 62 is cut, so record n stays at byte (n - 1) * 64.
std::string Line(std::string text) {
  text.resize(62, ' ');
  return text + "\r\n";
}

// A host as main() builds it, headless and on the virtual clock.
struct BenchHost {
  // The host keeps plain pointers to the two members before it. They are declared first so that
  // they outlive it, and a copied BenchHost would still point into the original.
  HeadlessBackend backend;
  VirtualClock clock;
  Host host;
  BenchHost() {
    host.backend = &backend;
    host.clock = &clock;
    host.file_system = &HostFileSystem();
    host.current_directory = Scratch();
  }
};

const std::vector<std::string>& CallLines() {
  static const std::vector<std::string> lines = {
      "12-01-96 (08:02) [1] JOHN DOE (R) ROCKVILLE, MD",
      "      CID: DATE = 1201 TIME = 0802 NMBR = 3015550124",
      "      Modem: CONNECT 28800 Prot: V34/LAPM Comp: V42BIS",
      "      Conference Joined: 0 (Main Board)",
      "      Downloaded (Z) DEMO1196.ZIP",
      "      Read 14 messages",
      "      Opened Door 2 (TRADE WARS)",
      "      Minutes Used: 12",
      std::string(62, '*')};
  return lines;
}

void BM_CallerLogRead(benchmark::State& state) {
  const std::string path = Scratch() + "/CALLER";
  std::string bytes;
  for (int call = 0; call < 10000; ++call) {
    for (const auto& line : CallLines()) bytes += Line(line);
  }
  WriteFile(path, bytes);
  // 10000 calls of 9 lines give 90000 records, or 5760000 bytes.
  const std::int64_t records = static_cast<std::int64_t>(bytes.size() / 64);
  for (auto _ : state) {
    // Opened anew in each iteration, so the cost of opening is timed too, spread over all the
    // records. Record numbers start at 1.
    CallerLog log(File::Open(HostFileSystem(), path, OpenMode::kBinaryRead));
    for (std::int64_t n = 1; n <= records; ++n) benchmark::DoNotOptimize(log.Read(n));
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_CallerLogRead)->Unit(benchmark::kMillisecond);

void BM_LineTests(benchmark::State& state) {
  BenchHost h;
  Run run(h.host);
  std::vector<CallerLogRecord> records;
  for (const auto& line : CallLines()) records.push_back(CallerLogRecord::FromText(line));
  // Not reset between iterations: whatever the tests leave in the row is there for the next pass
  // over the nine lines.
  CallerIdRow row;
  for (auto _ : state) {
    for (const auto& record : records)
      benchmark::DoNotOptimize(ApplyLineTests(run.node_seam, record, row));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_LineTests);

// The fixed seed gives every call the same list, so runs of one build are comparable. Names can
// repeat, as nothing filters the 320000 possible combinations.
std::vector<std::string> UserNames(int count) {
  static const char* first[] = {"JOHN", "MARY", "ANN", "ROBERT", "LINDA", "ED", "JO", "KEN"};
  static const char* last[] = {"SMITH", "LEE", "LEEDS", "BROWN", "DOE", "PARK", "GRAY", "FOX"};
  std::mt19937 rng(7);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(first[rng() % 8]) + " " + last[rng() % 8] + " " +
                    std::to_string(rng() % 5000));
  }
  return names;
}

void BM_UserLookup(benchmark::State& state) {
  BenchHost h;
  Run run(h.host);
  const std::string path = Scratch() + "/USERS";
  const std::vector<std::string> names = UserNames(10000);
  std::string bytes;
  for (const auto& name : names) {
    std::string record(400, ' ');
    // Each replace puts in as many characters as it takes out, so the record stays 400 bytes long
    // and the next one starts where it should.
    record.replace(0, name.size(), name);
    record.replace(61, 12, "301-555-0123");
    bytes += record;
  }
  WriteFile(path, bytes);
  // Back-date the file so that the index is trusted from the first lookup.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  UsersFile users(File::Open(HostFileSystem(), path, OpenMode::kBinaryRead));
  UserIndex index;
  std::size_t n = 0;
  for (auto _ : state) {
    index.Refresh(run.node_seam, users);  // the size and time check before each lookup
    // Generated names end in a digit, so a name with X added equals none of them: this times
    // lookups without an exact match.
    benchmark::DoNotOptimize(index.Find(names[n++ % names.size()] + "X"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserLookup);

void BM_StoreSeekUpdate(benchmark::State& state) {
  const std::string path = Scratch() + "/CallerID.MDB";
  // A database left by an earlier call of this function would otherwise be opened again, and its
  // rows would add to the 10000 inserted below.
  fs::remove(path);
  auto store = MakeSqliteStore(HostFileSystem());
  store->Open(path, "Table1", CallerIdColumns());
  store->CreateIndex("CID1", "FullName");
  store->CreateIndex("CID2", "DataPhone");
  store->CreateIndex("CID3", "VoicePhone");
  store->CreateIndex("CID4", "LastPhoneNumber");
  store->CreateIndex("CID5", "LastDateOn");
  store->CreateIndex("CID6", "LastTimeOn");
  store->SetIndex("CID1");
  const std::vector<std::string> names = UserNames(10000);
  store->BeginBatch();
  for (const auto& name : names) {
    CallerIdRow row;
    row.Set(Column::kFullName, name);
    row.Set(Column::kDataPhone, "3015550123");
    store->Insert(row.ToBuffer());
  }
  store->CommitBatch();
  // One batch spans the whole timed loop and is committed after it, so the figure covers seek,
  // retrieve and update but no commit.
  store->BeginBatch();
  std::string buffer(kCallerIdRowLength, ' ');
  std::size_t n = 0;
  for (auto _ : state) {
    store->SeekEqual(names[n % names.size()]);
    store->Retrieve(buffer);
    CallerIdRow row = CallerIdRow::FromBuffer(buffer);
    // Both parts always have two digits: n = 25 gives 21:35. When a name comes round again after
    // 10000 steps its phone number is the same, but the hour differs because 10000 % 14 is 4, so
    // the update still changes an indexed column.
    row.Set(Column::kLastTimeOn, std::to_string(10 + n % 14) + ":" + std::to_string(10 + n % 50));
    row.Set(Column::kLastPhoneNumber, std::to_string(3015550000 + n % 10000));
    store->Update(row.ToBuffer());
    ++n;
  }
  store->CommitBatch();
  store->Close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreSeekUpdate);

void BM_BulletinEntry(benchmark::State& state) {
  BenchHost h;
  Run run(h.host);
  CallerIdRow row;
  row.Set(Column::kFullName, "JOHN DOE");
  row.Set(Column::kPhone1, "3015550124");
  row.Set(Column::kDataPhone, "3015550123");
  row.Set(Column::kVoicePhone, "3015550124");
  row.Set(Column::kLastDateOn, "12-01-96");
  row.Set(Column::kLastTimeOn, "08:02");
  row.Set(Column::kLastPhoneNumber, "7035550111");
  row.Set(Column::kModemConnect, "CONNECT 28800");
  std::vector<BulletinEntry> entries;  // reused from row to row, as the walk does
  for (auto _ : state) {
    // Computed inside the loop because the number forms are part of the cost of an entry;
    // ClassifyRow needs them before any text can be made.
    const NumberForms forms = ComputeNumberForms(row);
    std::string text;
    ClassifyRow(row, forms, entries);
    for (const auto& entry : entries) text += EntryText(row, entry.heading);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletinEntry);

}  // namespace
}  // namespace tarnwik

BENCHMARK_MAIN();
