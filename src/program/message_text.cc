#include "program/message_text.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "errors/error.h"
#include "errors/handler_groups.h"
#include "formats/message_file.h"
#include "formats/options.h"
#include "platform/dos_names.h"
#include "program/config_files.h"
#include "program/file_helpers.h"
#include "program/procedures.h"
#include "program/run.h"
#include "program/run_ending.h"

namespace tarnwik {

void OpenTextFile(Run& run) {
  Procedure(run, procs::kOpenTextFile, [&] {
    ReadOptions(run);
    if (run.text_file) {
      run.text_file->Close();
      run.text_file.reset();
    }
    AnnounceFile(run, FileRole::kTextFile);
    std::string name = run.state.home_dir + "Tarnwik.dat";
    if (!FileExists(run, name)) {
      Console& console = run.console;
      console.SetColors(15, 0);
      console.Clear();
      console.Print("Tarnwicket Text File Not Found!", true);
      console.Print("File name : " + ShownFileName(name), true);
      console.Print("Exiting", true);
      run.CloseAllFiles();
      NoteEnding(run, Ending::kTextFileMissing, name);
      throw EndRun{0};
    }
    // The texts are only ever read; a read-only open lets the package live in
    // a directory the board's user may not write (DOS asked for read and
    // write, which a read-only install refuses).
    run.text_file = run.Open(name, OpenMode::kBinaryRead);
  });
}

std::string MessageText(Run& run, float number) {
  return Procedure(run, procs::kMessageText, [&] {
    if (!run.text_file) throw RunError(52, "the message file is not open");
    // Single precision, as the numbers are passed around; nearest whole
    // number, a half to the even neighbour.
    float product = number * static_cast<float>(kMessageTextWidth);
    double position = std::nearbyint(static_cast<double>(product));
    if (!(position >= 1.0 && position <= 2147483647.0)) {
      throw RunError(63, "message position " + std::to_string(position));
    }
    std::string text =
        run.text_file->ReadPadded(static_cast<std::int64_t>(position) - 1, kMessageTextWidth);
    // Bytes past the end of the file read as NULs and stay: only blanks go.
    std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
  });
}

}  // namespace tarnwik
