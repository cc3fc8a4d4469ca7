#include "formats/caller_log.h"

#include <algorithm>
#include <array>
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
    // Zeros stand for bytes the file lacked; they are written out visibly as \0.
    if (c == '\0') {
      out << "\\0";
    } else {
      out << c;
    }
  }
  return out << '"' << (record.short_read ? " (short)" : "");
}

// At least one record of room is kept even when 0 is asked for, since Read copies a record out of
// the buffer.
CallerLog::CallerLog(std::shared_ptr<File> file, std::size_t buffer_records)
    : file_(std::move(file)),
      buffer_(std::max<std::size_t>(buffer_records, 1) * kCallerLogRecordSize) {}

CallerLogRecord CallerLog::Read(std::int64_t n) {
  if (n < 1) throw RunError(63, "caller log record " + std::to_string(n));
  const std::int64_t offset = (n - 1) * kCallerLogRecordSize;
  CallerLogRecord record;
  // The record must lie wholly within the valid bytes. One cut off at the buffer's end fails this
  // test and is read again, as it may have been completed since.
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
  // In a file of 150 bytes record 3 starts at 128, so 22 bytes are copied and the other 42 stay
  // zero.
  const std::size_t have =
      std::min<std::size_t>(buffer_valid_ - std::min(buffer_valid_, at), kCallerLogRecordSize);
  std::memcpy(record.bytes.data(), buffer_.data() + at, have);
  if (have < kCallerLogRecordSize) {
    record.short_read = true;
    at_end_ = true;
  }
  return record;
}

namespace {

// The position in `text` of its byte that `sample` holds least often.
std::size_t RarestByte(std::string_view text, std::string_view sample) {
  std::array<std::size_t, 256> counts{};
  for (char c : sample) ++counts[static_cast<unsigned char>(c)];
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (counts[static_cast<unsigned char>(text[i])] <
        counts[static_cast<unsigned char>(text[rarest])]) {
      rarest = i;
    }
  }
  return rarest;
}

}  // namespace

CallerLog::Found CallerLog::FindText(std::int64_t from, std::string_view text) {
  if (from < 1) throw RunError(63, "caller log record " + std::to_string(from));
  std::size_t anchor = std::string_view::npos;  // chosen from the first buffer
  for (std::int64_t offset = (from - 1) * kCallerLogRecordSize;;) {
    buffer_valid_ = 0;
    buffer_start_ = offset;
    buffer_valid_ = file_->ReadAt(offset, buffer_.data(), buffer_.size());
    if (text.empty()) return {from, true};  // in the first record read
    const std::size_t whole = buffer_valid_ / kCallerLogRecordSize * kCallerLogRecordSize;
    const std::string_view bytes(buffer_.data(), whole);
    if (anchor == std::string_view::npos) anchor = RarestByte(text, bytes);
    // Each place the anchor byte stands is tried: a log's text holds few of
    // the rarest of the text's bytes, where its first letter may be in every
    // record.
    const char* const begin = bytes.data();
    for (const char* hit = begin + anchor; hit < begin + bytes.size();) {
      hit = static_cast<const char*>(
          std::memchr(hit, text[anchor], static_cast<std::size_t>(begin + bytes.size() - hit)));
      if (hit == nullptr) break;
      const auto at = static_cast<std::size_t>(hit - begin) - anchor;
      ++hit;
      if (at + text.size() > bytes.size() || bytes.compare(at, text.size(), text) != 0) continue;
      // Only within a record's 62 characters of text.
      if (at % kCallerLogRecordSize + text.size() <= kCallerLogTextWidth) {
        return {(offset + static_cast<std::int64_t>(at)) / kCallerLogRecordSize + 1, true};
      }
    }
    if (whole == buffer_.size()) {
      offset += static_cast<std::int64_t>(whole);
      continue;
    }
    // The first record the file does not hold whole ends the search.
    const std::int64_t last =
        (offset + static_cast<std::int64_t>(whole)) / kCallerLogRecordSize + 1;
    CallerLogRecord partial;
    const std::size_t have = buffer_valid_ - whole;
    std::memcpy(partial.bytes.data(), buffer_.data() + whole, have);
    return {last, partial.Text().find(text) != std::string_view::npos};
  }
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
