/*
 * Draws the full-screen title, the usage window, the key prompt and the missing-file alert by
 * moving the run's console cursor, setting colours and printing. The text comes from constants
 * here and from the message file, which must be open before a message is read. Several routines
 * leave a number in the run's error_where for error reports. File reads in the title sit in steps
 * of their own, while the date line skips whatever fails. The usage screen ends the run by
 * throwing, whereas the alert returns to its caller.
 */
#include "program/screens.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/options.h"
#include "formats/text.h"
#include "platform/dos_names.h"
#include "program/config_files.h"
#include "program/dialog_style.h"
#include "program/message_layout.h"
#include "program/message_text.h"
#include "program/run.h"
#include "program/run_ending.h"
#include "screen/window_toolkit.h"

namespace tarnwik {
namespace {

// LTRIM$: leading blanks only.
std::string WithoutLeadingBlanks(const std::string& text) {
  // Text that is empty or all blanks gives npos, which substr would reject with an exception, so
  // that case returns an empty string.
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// The title box's version line and the two lines about the product, as wide
// as the box, between full blocks.
constexpr std::string_view kVersionLeft = "\xDB         Version 1.0    ";
constexpr std::string_view kVersionDate = "03/06/94";
constexpr std::string_view kVersionRight = "         \xDB";
constexpr std::string_view kMakerLine1 = "\xDB    Tarnwicket Package - host edition    \xDB";
constexpr std::string_view kMakerLine2 = "\xDB    Made by the Tarnwicket developers    \xDB";
// The parts add up to 25 + 8 + 10 = 43 columns, so a longer date or version text must take its
// extra columns from the padding.
static_assert(kVersionLeft.size() + kVersionDate.size() + kVersionRight.size() == kTitleBoxWidth);
static_assert(kMakerLine1.size() == kTitleBoxWidth && kMakerLine2.size() == kTitleBoxWidth);

// The rows of the title box without a text are the three lines above, from
// this row on.
constexpr int kFirstOwnLineRow = 12;
// Fails when a row has both a message and an own line, or neither. ShowTitle relies on this: a row
// without a message must be 12, 13 or 14, so that row - 12 stays within own_lines.
constexpr bool TitleBoxRowsAreFilled() {
  for (int row = kTitleBoxTop; row <= kTitleBoxBottom; ++row) {
    bool own = row >= kFirstOwnLineRow && row < kFirstOwnLineRow + 3;
    if (own == HasMessageFieldAt(MessagePlace::kTitleBox, row)) return false;
  }
  return true;
}
static_assert(TitleBoxRowsAreFilled(), "each title box row is a text or one of the own lines");

// Window 1 while the run shows how to call the program.
constexpr WindowDescription kUsageWindow = Styled(
    kDialogStyle, {.number = 1, .top = 8, .left = 10, .bottom = 20, .right = 70, .title = ""});

}  // namespace

void ShowTitle(Run& run) {
  Procedure(run, procs::kShowTitle, [&] {
    Console& console = run.console;
    run.state.error_where = 4;
    // Each file operation is a step of its own: a retry taken here performs
    // the failed one again, not the whole screen.
    Step(run, [&] { ReadOptions(run); });

    console.ShowCursor(false);
    console.SetTextArea(1, 25);
    console.SetColors(15, 1);
    console.Locate(1, 1);
    console.Print(Procedure(run, procs::kCentreText, [&] { return CentreText(""); }), false);
    console.Locate(1, 5);
    console.Print("Tarnwicket v1.0 Caller ID Utility", true);

    // Comes after the title text because both share row 1, and it leaves its own colours set, so
    // they are set again below.
    ShowDateLine(run);

    console.SetColors(0, 0);
    for (int row = 2; row <= 24; ++row) {
      console.Locate(row, 1);
      // The 80th character only marks a pending wrap, which the next Locate drops, so no row
      // scrolls.
      console.Print(std::string(80, ' '), false);
    }

    Step(run, [&] { OpenTextFile(run); });

    console.SetColors(7, 1);
    const std::string own_lines[] = {
        std::string(kVersionLeft) + std::string(kVersionDate) + std::string(kVersionRight),
        std::string(kMakerLine1), std::string(kMakerLine2)};
    for (int row = kTitleBoxTop; row <= kTitleBoxBottom; ++row) {
      const MessageField* field = MessageFieldAt(MessagePlace::kTitleBox, row);
      // The field's column places the message, so its own leading blanks are removed first. Only
      // the read is inside the step, so a retry does not print a row twice.
      std::string text =
          field ? WithoutLeadingBlanks(Step(run, [&] { return MessageText(run, field->number); }))
                : own_lines[row - kFirstOwnLineRow];
      console.Locate(row, field ? field->column : kTitleBoxColumn);
      console.Print(text, true);
    }

    console.SetColors(15, 1);
    console.Locate(25, 1);
    // Printed without a line end: row 25 is the bottom of the text area, and a line end there
    // would scroll the whole screen up.
    console.Print(Procedure(run, procs::kCentreText, [&] { return CentreText(""); }), false);
  });
}

void ShowDateLine(Run& run) {
  WithLocalHandler(run, procs::kShowDateLine, [&] {
    Console& console = run.console;
    // A step that fails is passed over and the next one runs.
    SkippableStep(run, [&] {
      console.Locate(1, 45);
      console.SetColors(14, 1);
    });
    std::string date;  // MM-DD-YYYY
    SkippableStep(run, [&] {
      // The clock function may be unset or may return nothing. Both end in error 5, which skips
      // this step and leaves the date empty.
      std::optional<std::tm> now = run.host.local_time ? run.host.local_time() : std::nullopt;
      if (!now) throw RunError(5, "the date cannot be read");
      char text[16];
      // tm_mon counts from 0 and tm_year from 1900, so 2, 6 and 94 give "03-06-1994". The
      // remainders bound the width of each field to fit the buffer.
      std::snprintf(text, sizeof text, "%02d-%02d-%04d", (now->tm_mon + 1) % 100,
                    now->tm_mday % 100, (now->tm_year + 1900) % 10000);
      date = text;
    });
    // With "03-06-1994", mid(3, 2) is "06" and mid(6, 4) is "1994". An empty date gives empty
    // parts instead of an exception from substr.
    auto mid = [&](std::size_t from, std::size_t n) {
      return from < date.size() ? date.substr(from, n) : std::string();
    };
    SkippableStep(run, [&] { console.Print(MonthName(date), false); });
    SkippableStep(run, [&] { console.Print(" ", false); });
    SkippableStep(run, [&] { console.Print(mid(3, 2), false); });
    SkippableStep(run, [&] { console.Print(", ", false); });
    SkippableStep(run, [&] { console.Print(mid(6, 4), false); });
  });
}

void ShowUsage(Run& run) {
  Procedure(run, procs::kShowUsage, [&] {
    run.state.error_where = 8;
    OpenTextFile(run);
    WindowToolkit& w = run.windows;
    w.OpenTextWindow(kUsageWindow);
    w.SetWindowCursor(0, 1);
    w.SetWindowColors(4, 7);
    w.PrintInWindow(PrintMode::kCentred, " Tarnwicket Package v1.0 ");
    w.SetWindowColors(0, 7);
    w.SetWindowCursor(2, 1);
    w.PrintInWindow(PrintMode::kCentred, "Tarnwicket Caller ID Command Line Option");
    w.SetWindowColors(0, 7);
    w.SetWindowCursor(4, 1);
    w.PrintInWindow(PrintMode::kLineEnd, "  TARNCX Node ");
    w.SetWindowColors(0, 7);
    w.SetWindowCursor(6, 1);
    w.PrintInWindow(PrintMode::kLineEnd,
                    "Node is the PCBoard node number of the Caller log to check.");
    WaitForKey(run);
    run.CloseAllFiles();
  });
  // RunMain counts on this throw: if the function returned, node number 0 would go on to
  // ProcessNode.
  NoteEnding(run, Ending::kUsage);
  throw EndRun{0};
}

void WaitForKey(Run& run) {
  Procedure(run, procs::kWaitForKey, [&] {
    Console& console = run.console;
    PlayPromptTone(run);
    // Later readings are compared with this one, so a button already held down does not end the
    // wait, but releasing it does.
    MouseState start = run.windows.ReadMouse();
    console.Locate(25, 1);
    console.SetColors(15, 1);
    console.Print(
        Procedure(run, procs::kCentreText, [&] { return CentreText("Press a key to continue"); }),
        false);
    for (int count = 1; count <= 5; ++count) {
      // The keyboard is polled once per pass, before the waits. A key found here still takes one
      // wait of 2 ticks, and a key pressed during the waits is noticed only in the next pass.
      // Without input the prompt lasts 5 * 9 * 2 = 90 ticks.
      bool key = console.PollKey().has_value();
      console.Locate(25, 1);
      console.Print(" " + std::to_string(count) + " ", false);
      bool mouse_changed = false;
      for (int wait = 1; wait <= 9; ++wait) {
        WaitTicks(run, 2);
        MouseState now = run.windows.ReadMouse();
        mouse_changed = now.left != start.left || now.right != start.right;
        if (mouse_changed || key) break;
      }
      if (mouse_changed || key) break;
    }
    console.Locate(25, 1);
    console.SetColors(15, 1);
    console.Print(Procedure(run, procs::kCentreText, [&] { return CentreText(""); }), false);
  });
}

void PlayPromptTone(Run& run) {
  run.state.error_where = 5;
  if (!SoundEnabled(run)) return;
  int frequency = ToneFrequency(run);
  // 1 to 6999 is played as it is, zero or less falls back to 1000, and 7000 or more stays silent.
  if (frequency > 0 && frequency < 7000) {
    run.console.Tone(frequency, 0.5);
  } else if (frequency <= 0) {
    run.console.Tone(1000, 0.5);
  }
}

void ShowAlert(Run& run, std::string_view file_name) {
  Procedure(run, procs::kShowAlert, [&] {
    Console& console = run.console;
    console.SetColors(15, 0);
    console.Clear();
    console.Print(MessageText(run, 102), true);
    // DOS names are shown in upper case, as DOS spelled them; a host path
    // keeps its case, which the host tells apart.
    std::string shown =
        !file_name.empty() && file_name[0] == '/' ? ShownFileName(file_name) : UpperCase(file_name);
    console.Print("  " + shown + " " + MessageText(run, 87), true);
    // The ending is noted before the tones and waits, with the name as the caller gave it rather
    // than the form shown.
    NoteEnding(run, Ending::kMissingFile, std::string(file_name));
    console.Tone(1500, 20);
    WaitTicks(run, 16);
    console.Tone(1000, 10);
    WaitTicks(run, 16);
    WaitTicks(run, 16);
  });
}

// The console brings the screen up to date before it waits, so text just printed is visible
// meanwhile.
void WaitTicks(Run& run, int n) { run.console.WaitTicks(n); }

}  // namespace tarnwik
