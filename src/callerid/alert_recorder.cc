/*
 * Gathers bulletin entries into groups of consecutive users, sums a hash per finding, and passes a
 * group to the history writer unless its digest is already kept. Start makes the writer, Record
 * takes entries in the walk's name order, and Finish closes the last group and commits. Record and
 * Finish do nothing while writer_ is null: before Start, without a caller table, and after Finish.
 * last_user_ and last_hash_ describe the previous finding, so a group's end shows only when
 * another name arrives.
 */
#include "callerid/alert_recorder.h"

#include <optional>
#include <string>

#include "callerid/node_seam.h"
#include "errors/error.h"

namespace tarnwik {
namespace {

// A column as the caller table stores it: without its trailing blanks.
std::string_view Trimmed(std::string_view column) {
  // "AB  " gives end 1 and keeps two characters; an all-blank column gives npos and an empty view.
  const auto end = column.find_last_not_of(' ');
  return column.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

std::string Text(std::string_view column) { return std::string(Trimmed(column)); }

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// 64-bit FNV-1a of a user name with its ASCII letters folded, as the walk
// orders names.
std::uint64_t NameHash(std::string_view user) {
  std::uint64_t hash = kFnvBasis;
  for (const char c : user) {
    hash ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    hash *= kFnvPrime;
  }
  return hash;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds as NameHash does, so names equal here also have equal hashes.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// What identifies a finding in the history (user, the call's date, time and
// number, the rule), hashed and mixed so that a group's sum of them does
// not depend on the findings' order.
std::uint64_t KeyHash(const CallerIdRow& row, int rule) {
  std::uint64_t hash = kFnvBasis;
  for (const Column column :
       {Column::kFullName, Column::kLastDateOn, Column::kLastTimeOn, Column::kLastPhoneNumber}) {
    for (const char c : Trimmed(row.Get(column))) {
      hash ^= static_cast<unsigned char>(c);
      hash *= kFnvPrime;
    }
    // Without this step "AB" then "C" would hash like "A" then "BC".
    hash *= kFnvPrime;  // the end of a text
  }
  hash ^= static_cast<std::uint64_t>(rule);
  hash *= kFnvPrime;
  hash ^= hash >> 30;
  hash *= 0xbf58476d1ce4e5b9ull;
  hash ^= hash >> 27;
  hash *= 0x94d049bb133111ebull;
  return hash ^ (hash >> 31);
}

}  // namespace

AlertRecorder::AlertRecorder(NodeSeam& run, int node) : run_(run), node_(node) {}

AlertRecorder::~AlertRecorder() = default;

void AlertRecorder::Start() {
  if (!run_.parts.caller_table) return;
  writer_ = OpenAlertHistoryWriter(*run_.parts.caller_table);
  group_.clear();
  digest_ = 0;
  last_user_.clear();
  last_hash_ = NameHash(last_user_);
  group_written_ = false;
}

void AlertRecorder::Record(const CallerIdRow& row, const BulletinEntry& entry) {
  if (!writer_ || !writer_->Working()) return;
  const std::string_view user = Trimmed(row.Get(Column::kFullName));
  if (!SameName(user, last_user_)) {
    // Must run before last_user_ and last_hash_ change, because EndGroup files the digest under
    // the old hash. A last hash of 16 ends the group (16 % 8 is 0); 13 lets the new user join it.
    if (GroupOpen() && last_hash_ % kGroupEnds == 0) EndGroup();
    last_user_.assign(user);
    last_hash_ = NameHash(user);
  }
  // Unsigned addition wraps, so the sum is the same in any order.
  digest_ += KeyHash(row, EntryRule(entry));
  group_.push_back({row, entry});
  if (group_.size() >= AlertHistoryWriter::kChunk) {
    // Keeps GroupOpen true once WriteGroup empties the vector, and makes EndGroup write the rest.
    group_written_ = true;
    WriteGroup();
  }
}

void AlertRecorder::EndGroup() {
  const std::optional<std::uint64_t> kept = writer_->KeptDigest(last_hash_);
  if (!group_written_ && kept && *kept == digest_) {
    group_.clear();
  } else {
    WriteGroup();
    writer_->Keep(last_hash_, digest_);
  }
  digest_ = 0;
  group_written_ = false;
}

void AlertRecorder::WriteGroup() {
  for (const Finding& finding : group_) {
    const CallerIdRow& row = finding.row;
    AlertRecord record;
    record.node = node_;
    record.call_date = Text(row.Get(Column::kLastDateOn));
    record.call_time = Text(row.Get(Column::kLastTimeOn));
    record.called = CalledTime(record.call_date, record.call_time);
    record.rule = EntryRule(finding.entry);
    record.bulletin = BulletinFileName(finding.entry.bulletin);
    record.heading = finding.entry.heading;
    record.user = Text(row.Get(Column::kFullName));
    record.cid = Text(row.Get(Column::kLastPhoneNumber));
    record.previous = Text(row.Get(Column::kPhone1));
    record.data = Text(row.Get(Column::kDataPhone));
    record.voice = Text(row.Get(Column::kVoicePhone));
    writer_->Add(std::move(record));
  }
  // The digest stays, since a group written in chunks is still adding to it.
  group_.clear();
}

void AlertRecorder::Finish() {
  if (!writer_) return;
  // A store that has no database of its own (a test's) has nothing to say.
  const bool kept_at_all = run_.parts.caller_table->Connection().sqlite != nullptr ||
                           run_.parts.caller_table->Connection().server != nullptr;
  // No further name will come, so the last group ends whatever its hash.
  if (writer_->Working() && GroupOpen()) EndGroup();
  writer_->Finish();
  // Asked again because finishing the writer may itself have failed; then nothing is committed
  // here.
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
