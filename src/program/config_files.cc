#include "program/config_files.h"

#include <algorithm>
#include <memory>
#include <string>

#include "errors/handler_groups.h"
#include "formats/options.h"
#include "platform/file.h"
#include "program/home_dir.h"
#include "program/message_layout.h"
#include "program/message_text.h"
#include "program/procedures.h"
#include "program/run.h"
#include "program/screens.h"

namespace tarnwik {
namespace {

constexpr const char* kOptionsVersion = "v1.0 ";

// Reads the whole record from the start of the file; bytes a short file does
// not have are zeros.
void ReadRecord(File& file, OptionsRecord& record) {
  std::string bytes = file.ReadPadded(0, kOptionsRecordSize);
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
}

// Both files are only ever read, so they are opened read only (deny none, as
// every open): DOS opened them for reading and writing, which also refused a
// package installed read only. A missing file is still created empty.
constexpr OpenMode kConfigOpen = OpenMode::kBinaryRead;

}  // namespace

void ReadOptions(Run& run) {
  Procedure(run, procs::kReadOptions, [&] {
    FindHomeDir(run);
    AnnounceFile(run, FileRole::kOptions);
    std::shared_ptr<File> file = run.Open(run.state.home_dir + "Tarnwik.opt", kConfigOpen);
    ReadRecord(*file, run.state.options);
    run.state.sound_enabled = OptionFlagBit(run.state.options.FlagByteA(), 2) == 1;
    file->Close();
  });
}

void CheckConfigFiles(Run& run) {
  Procedure(run, procs::kCheckConfigFiles, [&] {
    RunState& state = run.state;
    state.error_where = 1;
    ReadOptions(run);
    // Only proves that the node file can be opened.
    Step(run, [&] {
      AnnounceFile(run, FileRole::kNodeConfig);
      run.Open(state.home_dir + "Tarnwik.cfg", kConfigOpen);
      run.CloseAllFiles();
    });
    bool as_expected = Step(run, [&] {
      AnnounceFile(run, FileRole::kOptions);
      std::shared_ptr<File> file = run.Open(state.home_dir + "Tarnwik.opt", kConfigOpen);
      ReadRecord(*file, state.options);
      return file->Length() == kOptionsRecordSize &&
             state.options.OptionsVersion() == kOptionsVersion;
    });
    // Nothing is written back, whatever the check finds; the run goes on with
    // the record as read.
    if (!as_expected) {
      NoteWarning(run, "options-file");
      Step(run, [&] { ShowOptionsVersionMessage(run); });
    }
    run.CloseAllFiles();
  });
}

void ShowOptionsVersionMessage(Run& run) {
  Procedure(run, procs::kShowOptionsVersionMessage, [&] {
    run.state.error_where = 2;
    OpenTextFile(run);
    WindowToolkit& w = run.windows;
    w.OpenTextWindow(kOptionsVersionWindow);
    bool separated = false;
    for (const MessageField& field : kMessageFields) {
      if (field.place != MessagePlace::kOptionsVersionWindow) continue;
      if (!separated && field.row > kOptionsVersionSeparatorRow) {
        w.DrawWindowSeparator(kOptionsVersionSeparatorRow);
        separated = true;
      }
      bool heading = field.row == 0;
      w.SetWindowCursor(field.row, field.column);
      w.SetWindowColors(heading ? 4 : 0, 7);
      w.PrintInWindow(PrintMode::kCentred, MessageText(run, field.number) + (heading ? " " : ""));
    }
    WaitForKey(run);
    w.CloseTextWindow(kOptionsVersionWindow.number);
  });
}

bool SoundEnabled(const Run& run) { return run.state.sound_enabled; }
int ToneFrequency(const Run& run) { return run.state.options.ToneFrequency(); }

}  // namespace tarnwik
