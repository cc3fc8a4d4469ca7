/*
 * Builds the numbered errors that travel up the call chain and looks up their standard texts. The
 * constructor composes the whole message once from number, table text and detail, so what() only
 * hands out a stored string. Where an error arose is not known at construction and is added later
 * through SetAroseIn.
 */
#include "errors/error.h"

#include <utility>

namespace tarnwik {
namespace {

// The standard text of each error number the program raises.
struct StandardText {
  int number;
  const char* text;
};

constexpr StandardText kStandardTexts[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {81, "Invalid name"},
    {82, "Table not found"},
    {83, "Index not found"},
    {84, "Invalid column"},
    {85, "No current record"},
    {86, "Duplicate value for unique index"},
    {87, "Invalid operation on NULL index"},
    {88, "Database needs repair"},
    {89, "Insufficient ISAM buffers"},
};

}  // namespace

RunError::RunError(int number, std::string detail) : number_(number), detail_(std::move(detail)) {
  what_ = "error " + std::to_string(number_) + " (" + StandardErrorText(number_) + ")";
  // The parameter has been moved from, so only detail_ still holds the text. Number 7 with detail
  // "allocation failed" gives "error 7 (Out of memory): allocation failed".
  if (!detail_.empty()) what_ += ": " + detail_;
}

void RunError::SetAroseIn(const std::string& procedure) {
  // Replaces any earlier value; `file` must be set before this call to be included.
  arose_in = procedure;
  if (!file.empty()) arose_in += ", file " + file;
}

std::string StandardErrorText(int number) {
  for (const auto& entry : kStandardTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

}  // namespace tarnwik
