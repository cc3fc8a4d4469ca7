// The caller log and USERS readers and the line tests on any bytes.
#include <cstdlib>
#include <string>

#include "callerid/caller_id_row.h"
#include "callerid/caller_log_scan.h"
#include "errors/error.h"
#include "formats/caller_log.h"
#include "formats/users_file.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_targets.h"

namespace tarnwik::fuzz {

int RecordReaders(const std::uint8_t* data, std::size_t size) {
  static FuzzHost fuzz_host;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_host.Write("PCB/CALLER1", bytes);
  fuzz_host.Write("PCB/USERS", bytes);
  auto run = fuzz_host.NewRun();
  try {
    CallerLog log(run->Open("C:\\PCB\\CALLER1", OpenMode::kBinaryReadWrite), 4);
    CallerIdRow row;
    // Integer division drops a partial record at the end; the loop goes two past the whole records
    // to read that remainder and a start beyond the data.
    const auto records = static_cast<std::int64_t>(size / kCallerLogRecordSize);
    for (std::int64_t n = 1; n <= records + 2; ++n) {
      CallerLogRecord record = log.Read(n);
      // Whole records read whole; the first record past them is short.
      if (record.short_read != (n > records)) std::abort();
      // The row is carried from record to record, so the tests run on columns that earlier records
      // left.
      ApplyLineTests((*run).node_seam, record, row);
      if (row.ToBuffer().size() != static_cast<std::size_t>(kCallerIdRowLength)) std::abort();
    }
    UsersFile users(run->Open("C:\\PCB\\USERS", OpenMode::kBinaryRead), 2);
    users.StartPass();
    const std::int64_t count = users.Count();
    if (count != static_cast<std::int64_t>(size / 400)) std::abort();
    // With 850 bytes the count is 2: records 1 and 2 must be complete and record 3 not.
    for (std::int64_t n = 1; n <= count + 1; ++n) {
      UserRecord user = users.Read(n);
      if (user.complete != (n <= count)) std::abort();
    }
  } catch (const RunError&) {
  }
  // Placed after the try so that files opened before a RunError are closed too; the next input
  // rewrites both paths.
  run->CloseAllFiles();
  return 0;
}

}  // namespace tarnwik::fuzz
