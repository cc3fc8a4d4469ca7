#include "program/run_sequence.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "callerid/process_node.h"
#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/options.h"
#include "formats/text.h"
#include "program/config_files.h"
#include "program/message_text.h"
#include "program/procedures.h"
#include "program/run.h"
#include "program/run_ending.h"
#include "program/screens.h"

namespace tarnwik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numeric value of the leading number of a text, as DOS BASIC's VAL reads
// it: blanks are passed over wherever they stand, then an optional sign,
// digits, an optional fraction and an optional exponent ("E" or "D"). The
// first character that cannot continue the number ends it; no number is 0.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto peek = [&]() -> char {
    skip_blanks();
    return i < text.size() ? text[i] : '\0';
  };
  // The number is rebuilt in a plain form for strtod, so that nothing of the
  // host's wider syntax (hex, "inf", "nan") can take part.
  std::string number;
  if (peek() == '+' || peek() == '-') number += text[i++];
  bool any_digit = false;
  while (IsDigit(peek())) {
    number += text[i++];
    any_digit = true;
  }
  if (peek() == '.') {
    number += text[i++];
    while (IsDigit(peek())) {
      number += text[i++];
      any_digit = true;
    }
  }
  if (!any_digit) return 0;
  char e = peek();
  if (e == 'E' || e == 'D' || e == 'e' || e == 'd') {
    std::size_t mark = i++;
    std::string exponent = "e";
    if (peek() == '+' || peek() == '-') exponent += text[i++];
    bool exponent_digit = false;
    while (IsDigit(peek())) {
      exponent += text[i++];
      exponent_digit = true;
    }
    if (exponent_digit) {
      number += exponent;
    } else {
      i = mark;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

// Steps 9 to 11 with the list splitter of the run or without a run.
template <class Split>
std::int16_t NodeNumberOf(std::string_view command_tail, Split split) {
  std::string tail = UpperCase(command_tail);
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                 : tail.find_first_not_of(' '));
  if (!tail.empty() && (tail[0] == '/' || tail[0] == '\\')) tail.erase(0, 1);
  std::vector<std::string> items(2);
  split(tail, items);
  // Rounded to the nearest integer, a half to the even neighbour (the default
  // rounding of the host's floating point, as of DOS's integer conversion).
  double value = std::nearbyint(LeadingNumber(items[0]));
  // A value beyond the 16-bit range names no node: DOS stopped there with an
  // overflow; here it counts as no node number, and the usage window shows.
  if (!(value >= -32768.0 && value <= 32767.0)) return 0;
  return static_cast<std::int16_t>(value);
}

}  // namespace

std::int16_t ParseNodeNumber(std::string_view command_tail) {
  return NodeNumberOf(command_tail, [](const std::string& tail, std::vector<std::string>& items) {
    SplitList(tail, ",", items);
  });
}

bool ShareInstalled() { return true; }
bool NetWareShellPresent() { return false; }

void ProgramStart(Run& run) {
  Procedure(run, procs::kProgramStart, [&] {
    run.handling.error_lines = {};
    run.state.error_where = 0;
    run.handling.retry_count(Group::kStartUp) = 0;
    // A retry taken here performs RunMain again from its first step; the
    // preparation above is not repeated, so the retry count keeps growing.
    Step(run, [&] { RunMain(run); });
  });
}

void RunMain(Run& run) {
  Procedure(run, procs::kRunMain, [&] {
    RunState& state = run.state;
    Console& console = run.console;
    state.error_where = 66;
    ReadOptions(run);
    OpenTextFile(run);

    console.SetTextArea(1, 25);
    console.SetColors(0, 0);
    console.Clear();
    console.Locate(1, 1);
    console.SetColors(15, 0);
    // The program's own spelling, kept.
    console.Print("Initalizing...", true);

    if (!ShareInstalled() && !NetWareShellPresent() && !state.no_share) {
      console.SetColors(15, 0);
      console.Clear();
      run.CloseAllFiles();
      console.Tone(1000, 1);
      console.Print("DOS Share / Novell not detected.  See Tarnwik.doc for information.", true);
      NoteEnding(run, Ending::kShareMissing);
      throw EndRun{0};
    }

    run.windows.ResetMenuState();
    run.windows.ResetWindowTable();
    console.SetColors(15, 0);
    console.Clear();

    CheckConfigFiles(run);

    state.node_number = NodeNumberOf(
        run.host.command_tail, [&](const std::string& tail, std::vector<std::string>& items) {
          Procedure(run, procs::kSplitList, [&] { SplitList(tail, ",", items); });
        });
    if (state.node_number == 0) ShowUsage(run);

    ProcessNode(run.node_seam, state.node_number);

    run.CloseAllFiles();
    throw EndRun{0};
  });
}

}  // namespace tarnwik
