// A host for in-process tests: a temporary directory as the current directory,
// the virtual clock, a scripted console backend and the host's file calls.
#ifndef TARNWIK_TESTS_SUPPORT_TEST_HOST_H_
#define TARNWIK_TESTS_SUPPORT_TEST_HOST_H_

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/host.h"

namespace tarnwik::testing {

// The number of the RunError that `action` raises; 0 when it raises none.
int ErrorOf(const std::function<void()>& action);

// The virtual clock, calling `on_sleep` whenever the program waits (to look
// at the screen, or to act as another node, at that moment).
class WatchingClock final : public Clock {
 public:
  double Now() const override { return now_; }
  void Sleep(double ticks) override {
    if (on_sleep) on_sleep();
    if (ticks > 0) now_ += ticks;
  }
  bool IsVirtual() const override { return true; }
  std::function<void()> on_sleep;

 private:
  double now_ = 0;
};

// Keys and mouse states that arrive at given virtual ticks.
class ScriptedBackend final : public ConsoleBackend {
 public:
  explicit ScriptedBackend(const Clock& clock) : clock_(clock) {}
  void AddKey(double at_tick, int key) { keys_.push_back({at_tick, key}); }
  void SetMouse(double at_tick, MouseState state) { mice_.push_back({at_tick, state}); }

  void Show(const Framebuffer&) override { ++shows_; }
  std::optional<int> PollKey() override;
  MouseState ReadMouse() override;
  void Bell() override { ++bells_; }
  void Finish(const Framebuffer&) override { finished_ = true; }
  bool IsTerminal() const override { return false; }

  int bells() const { return bells_; }
  bool finished() const { return finished_; }

 private:
  struct TimedKey {
    double at;
    int key;
  };
  struct TimedMouse {
    double at;
    MouseState state;
  };
  const Clock& clock_;
  std::deque<TimedKey> keys_;
  std::vector<TimedMouse> mice_;
  int shows_ = 0;
  int bells_ = 0;
  bool finished_ = false;
};

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the directory (creating parent directories).
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

// A complete test host on a temporary directory. The environment starts with
// TARNWIK_DRIVES mapping C: to the directory, so "the root of the current
// drive" is the test directory, never the machine's root.
struct TestHost {
  TestHost();
  TempDir dir;
  VirtualClock clock;
  ScriptedBackend backend{clock};
  Host host;
  // Replaces or adds an environment entry NAME=value.
  void SetEnv(const std::string& name, const std::string& value);
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_TEST_HOST_H_
