#include "callerid/alert_recorder.h"

#include <string>

#include "callerid/node_seam.h"
#include "errors/error.h"

namespace tarnwik {
namespace {

// A column as the caller table stores it: without its trailing blanks.
std::string Text(std::string_view column) {
  const auto end = column.find_last_not_of(' ');
  return std::string(column.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

AlertRecorder::AlertRecorder(NodeSeam& run, int node) : run_(run), node_(node) {}

AlertRecorder::~AlertRecorder() = default;

void AlertRecorder::Start() {
  if (!run_.parts.caller_table) return;
  writer_ = OpenAlertHistoryWriter(*run_.parts.caller_table);
}

void AlertRecorder::Record(const CallerIdRow& row, const BulletinEntry& entry) {
  if (!writer_ || !writer_->Working()) return;
  AlertRecord record;
  record.node = node_;
  record.call_date = Text(row.Get(Column::kLastDateOn));
  record.call_time = Text(row.Get(Column::kLastTimeOn));
  record.called = CalledTime(record.call_date, record.call_time);
  record.rule = EntryRule(entry);
  record.bulletin = BulletinFileName(entry.bulletin);
  record.heading = entry.heading;
  record.user = Text(row.Get(Column::kFullName));
  record.cid = Text(row.Get(Column::kLastPhoneNumber));
  record.previous = Text(row.Get(Column::kPhone1));
  record.data = Text(row.Get(Column::kDataPhone));
  record.voice = Text(row.Get(Column::kVoicePhone));
  writer_->Add(std::move(record));
}

void AlertRecorder::Finish() {
  if (!writer_) return;
  // A store that has no database of its own (a test's) has nothing to say.
  const bool kept_at_all = run_.parts.caller_table->Connection().sqlite != nullptr ||
                           run_.parts.caller_table->Connection().server != nullptr;
  writer_->Finish();
  if (writer_->Working()) {
    try {
      run_.parts.caller_table->CommitTransaction();
      run_.parts.figures.alerts_recorded = writer_->Added();
    } catch (const RunError& error) {
      run_.parts.figures.alert_history = std::string("its commit failed: ") + error.what();
    }
  } else if (kept_at_all) {
    run_.parts.figures.alert_history = writer_->Problem();
  }
  writer_.reset();
}

}  // namespace tarnwik
