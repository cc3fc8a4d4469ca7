// The program's numbered errors: the one exception type every layer raises, the
// exception that ends a run, and the standard text of each number.
#ifndef TARNWIK_ERRORS_ERROR_H_
#define TARNWIK_ERRORS_ERROR_H_

#include <exception>
#include <string>

namespace tarnwik {

// A failing operation raises RunError with the program's error number
// (5 "Illegal function call" ... 89 "Insufficient ISAM buffers"). `detail` is
// for the developer (the host call and name that failed); it is never shown to
// the sysop in place of the program's own texts (-v shows it after them).
class RunError : public std::exception {
 public:
  explicit RunError(int number, std::string detail = {});
  int number() const { return number_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return what_.c_str(); }

  // Set by the error handling when the first procedure it passes through
  // chooses, from the call chain as it stood, the procedure that takes the
  // error: an index into the frame stack, -1 when none takes it.
  bool resolved = false;
  int target = -1;
  // When no procedure takes the error: the procedure in which it arose, and
  // `file` after it when set (SetAroseIn).
  std::string arose_in;
  void SetAroseIn(const std::string& procedure);
  // The file the failing operation concerned, set where the program's own
  // name of it is known and no handler could report it (TARNWIK.ERR itself).
  std::string file;
  // What the host or the database server said of the failure, in its own
  // words, for the sysop's stderr line: the host's text for its failure
  // ("Permission denied"), the server's message (never a password). Empty when nothing
  // but the program itself failed.
  std::string cause;

 private:
  int number_;
  std::string detail_;
  std::string what_;
};

// Ends the run with an exit code. Raised by every path that ends the run (the
// normal end, the early ends, the handlers) and caught only by the top function.
struct EndRun {
  int exit_code;
};

// The standard text of an error number ("Permission denied" for 70), or
// "Unprintable error" for a number without one.
std::string StandardErrorText(int number);

}  // namespace tarnwik

#endif  // TARNWIK_ERRORS_ERROR_H_
