// The node's caller log: a file of 64-byte records, one text line each (62
// characters of CP437 text padded with blanks, CR, LF). Record n (from 1)
// starts at byte (n - 1) x 64. PCBoard appends to the log while the processing
// reads it, so the reader never serves from its buffer a record that was not
// complete in the file when the buffer was filled: such a record is read
// afresh. Nothing is locked.
#ifndef TARNWIK_FORMATS_CALLER_LOG_H_
#define TARNWIK_FORMATS_CALLER_LOG_H_

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace tarnwik {

class File;

constexpr int kCallerLogRecordSize = 64;
constexpr int kCallerLogTextWidth = 62;

struct CallerLogRecord {
  // The record as read; zeros for what the file lacked.
  std::array<char, kCallerLogRecordSize> bytes{};
  // The file did not hold all 64 bytes of the record.
  bool short_read = false;

  // The 62 characters of text.
  std::string_view Text() const { return {bytes.data(), kCallerLogTextWidth}; }
  // Character position p (from 1 to 62).
  char At(int p) const { return bytes[static_cast<std::size_t>(p - 1)]; }
  // Characters p to p + n - 1 (positions from 1).
  std::string_view Chars(int p, int n) const {
    return Text().substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
  }

  // A record holding `text`, cut or padded with blanks to 62, then CR LF.
  static CallerLogRecord FromText(std::string_view text);
  // The 64 bytes as they go into the file.
  std::string_view Record() const { return {bytes.data(), bytes.size()}; }
};

std::ostream& operator<<(std::ostream& out, const CallerLogRecord& record);

// Record access to an open caller log. Not safe for use by two threads.
class CallerLog {
 public:
  // `buffer_records`: how many records one host read fetches ahead.
  explicit CallerLog(std::shared_ptr<File> file, std::size_t buffer_records = 1024);

  // Reads record n (from 1). A record the file holds only in part is padded
  // with zero bytes (64 zero bytes wholly past the end), marked short, and sets
  // the end mark. Raises 63 for n < 1; read failures raise their numbers.
  CallerLogRecord Read(std::int64_t n);
  // The first record from record `from` on whose text holds `text` (at most
  // 62 characters), or else the first record the file does not hold whole
  // (its text padded with zeros as Read pads it is searched too): its number
  // and whether it holds the text. Reads whole buffers and looks for the text
  // in them, so it costs a search of the bytes, not a read per record. The
  // end mark is left as it was. Read failures raise their numbers.
  struct Found {
    std::int64_t record;
    bool holds_text;
  };
  Found FindText(std::int64_t from, std::string_view text);
  // The end mark: set by a short read; cleared by opening and by Rewind.
  bool at_end() const { return at_end_; }
  // Sets the reading position back to the start of the log (clears the end
  // mark).
  void Rewind() { at_end_ = false; }
  // Drops the records read ahead, so that the next read goes to the file: for
  // a log that was cut and written anew in place.
  void Forget() { buffer_valid_ = 0; }
  // Writes record n (from 1). Raises 63 for n < 1.
  void Write(std::int64_t n, const CallerLogRecord& record);
  // Appends the records with one write at the end of the log as it is at that
  // moment, so that a record PCBoard appended meanwhile is never overwritten;
  // returns the byte offset they landed at.
  std::int64_t AppendRecords(const std::vector<CallerLogRecord>& records);
  // Length of the log in bytes, as it is now.
  std::int64_t Length();
  void Close();
  File& file() { return *file_; }

 private:
  std::shared_ptr<File> file_;
  std::vector<char> buffer_;
  std::int64_t buffer_start_ = 0;  // byte offset of buffer_[0]
  std::size_t buffer_valid_ = 0;   // bytes the file held there when read
  bool at_end_ = false;
};

}  // namespace tarnwik

#endif  // TARNWIK_FORMATS_CALLER_LOG_H_
