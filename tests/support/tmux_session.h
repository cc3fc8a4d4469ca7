// A program run on a real terminal: a detached tmux session of a given size on
// a private server (its own socket), whose screen the test reads back. The
// server is killed when the session object goes.
#ifndef TARNWIK_TESTS_SUPPORT_TMUX_SESSION_H_
#define TARNWIK_TESTS_SUPPORT_TMUX_SESSION_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/terminal_screen.h"

namespace tarnwik::testing {

class TmuxSession {
 public:
  // Whether a tmux program can be run at all.
  static bool Available();

  // Starts `command`, a shell command line, in a new session of `columns` x
  // `rows` cells. After the command the shell prints an end line ("exit" and
  // the command's exit status) below whatever the command left on the
  // terminal, as a shell prompt would come, and then idles until the server
  // is killed. started() tells whether tmux took the session.
  TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // Polls (every 50 ms, at most `seconds`) until the command has ended.
  // Returns its exit status, or nothing when it did not end in time.
  std::optional<int> WaitForExit(double seconds);

  // The pane's text as lines, the lines scrolled off the top first, trailing
  // blanks cut (tmux capture-pane -p). With `escapes` the colour codes are
  // kept (-e).
  std::vector<std::string> Capture(bool escapes = false) const;
  // The lines now visible, top row first: exactly `rows` lines.
  std::vector<std::string> Visible() const;

  // The pane with its colours, trailing blanks kept (capture-pane -e -N):
  // the lines scrolled off the top first with `history`, else exactly the
  // rows now visible.
  TerminalScreen Screen(bool history = false) const;

  // Captures the visible rows every 50 ms until `seen` holds for one of
  // them or the command has ended (its end line is on the pane), at most
  // `seconds`. Returns that capture; with `seen` false for it the caller
  // tells what it was waiting for.
  TerminalScreen WaitForScreen(const std::function<bool(const TerminalScreen&)>& seen,
                               double seconds) const;

  // Types keys into the pane (tmux send-keys, key names as tmux knows them).
  void SendKeys(const std::vector<std::string>& keys) const;

  // The capture with row numbers, for failure messages.
  static std::string Numbered(const std::vector<std::string>& lines);

  // Quotes a text for the shell: 'it''s' style single quotes.
  static std::string ShellQuote(const std::string& text);

 private:
  // Runs tmux on this session's socket with `args`; returns its standard output
  // and sets `status` to the exit status.
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr) const;

  std::string socket_;
  int rows_;
  bool started_ = false;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_TMUX_SESSION_H_
