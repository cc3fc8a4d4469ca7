// The host's screen, keyboard and mouse: where the framebuffer is shown and
// where keys and the mouse come from. The host hands a backend to the run; the
// screen layer's console decides when to show, a backend only draws, reads
// input and rings. The terminal backend (screen/terminal_backend.h) is the
// host's real one.
#ifndef TARNWIK_PLATFORM_CONSOLE_BACKEND_H_
#define TARNWIK_PLATFORM_CONSOLE_BACKEND_H_

#include <optional>
#include <string>
#include <utility>

#include "platform/framebuffer.h"

namespace tarnwik {

struct MouseState {
  int row = 0;
  int col = 0;
  bool left = false;  // true while pressed
  bool right = false;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Draws the framebuffer (the whole picture; a backend may send only changes).
  virtual void Show(const Framebuffer& screen) = 0;
  // One waiting key, consumed; nothing when no key waits. Never blocks.
  virtual std::optional<int> PollKey() = 0;
  // The mouse position and buttons; buttons up when there is no mouse.
  virtual MouseState ReadMouse() = 0;
  // Audible bell for a tone; nothing where there is no terminal.
  virtual void Bell() = 0;
  // End of the run: the final picture stays visible and the terminal is handed
  // back with the shell prompt below the picture.
  virtual void Finish(const Framebuffer& screen) = 0;
  // Whether drawing costs anything (a terminal); decides the flush policy.
  // The same answer for the backend's whole life (the console asks once).
  virtual bool IsTerminal() const = 0;
  // A note for the user at the end of the run (for instance "terminal smaller
  // than 80 x 25"), without the program's name; empty when there is none.
  virtual std::string EndNote() const { return {}; }
};

// Draws nothing, reads no key, has no mouse. `end_note` is said at the end
// (a terminal that could not be used, for instance).
class HeadlessBackend final : public ConsoleBackend {
 public:
  explicit HeadlessBackend(std::string end_note = {}) : end_note_(std::move(end_note)) {}
  void Show(const Framebuffer&) override {}
  std::optional<int> PollKey() override { return std::nullopt; }
  MouseState ReadMouse() override { return {}; }
  void Bell() override {}
  void Finish(const Framebuffer&) override {}
  bool IsTerminal() const override { return false; }
  std::string EndNote() const override { return end_note_; }

 private:
  std::string end_note_;
};

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_CONSOLE_BACKEND_H_
