#include "formats/caller_log.h"

#include <algorithm>
#include <cstring>

#include "errors/error.h"
#include "platform/file.h"

namespace tarnwik {

CallerLogRecord CallerLogRecord::FromText(std::string_view text) {
  CallerLogRecord record;
  record.bytes.fill(' ');
  std::memcpy(record.bytes.data(), text.data(),
              std::min<std::size_t>(text.size(), kCallerLogTextWidth));
  record.bytes[62] = '\r';
  record.bytes[63] = '\n';
  return record;
}

std::ostream& operator<<(std::ostream& out, const CallerLogRecord& record) {
  out << '"';
  for (char c : record.Text()) {
    if (c == '\0') {
      out << "\\0";
    } else {
      out << c;
    }
  }
  return out << '"' << (record.short_read ? " (short)" : "");
}

CallerLog::CallerLog(std::shared_ptr<File> file, std::size_t buffer_records)
    : file_(std::move(file)),
      buffer_(std::max<std::size_t>(buffer_records, 1) * kCallerLogRecordSize) {}

CallerLogRecord CallerLog::Read(std::int64_t n) {
  if (n < 1) throw RunError(63, "caller log record " + std::to_string(n));
  const std::int64_t offset = (n - 1) * kCallerLogRecordSize;
  CallerLogRecord record;
  const bool buffered =
      offset >= buffer_start_ &&
      offset + kCallerLogRecordSize <= buffer_start_ + static_cast<std::int64_t>(buffer_valid_);
  if (!buffered) {
    // Invalidate first: a failing read leaves nothing stale behind.
    buffer_valid_ = 0;
    buffer_start_ = offset;
    buffer_valid_ = file_->ReadAt(offset, buffer_.data(), buffer_.size());
  }
  const auto at = static_cast<std::size_t>(offset - buffer_start_);
  const std::size_t have =
      std::min<std::size_t>(buffer_valid_ - std::min(buffer_valid_, at), kCallerLogRecordSize);
  std::memcpy(record.bytes.data(), buffer_.data() + at, have);
  if (have < kCallerLogRecordSize) {
    record.short_read = true;
    at_end_ = true;
  }
  return record;
}

void CallerLog::Write(std::int64_t n, const CallerLogRecord& record) {
  if (n < 1) throw RunError(63, "caller log record " + std::to_string(n));
  buffer_valid_ = 0;
  file_->WriteAt((n - 1) * kCallerLogRecordSize,
                 std::string_view(record.bytes.data(), record.bytes.size()));
}

std::int64_t CallerLog::AppendRecords(const std::vector<CallerLogRecord>& records) {
  std::string bytes;
  for (const auto& record : records) bytes.append(record.bytes.data(), record.bytes.size());
  buffer_valid_ = 0;
  return file_->AppendAtEnd(bytes);
}

std::int64_t CallerLog::Length() { return file_->Length(); }

void CallerLog::Close() {
  buffer_valid_ = 0;
  file_->Close();
}

}  // namespace tarnwik
