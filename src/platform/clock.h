// The clock tick count (18.2 ticks per second) and the passage of time. The
// real clock follows the host's monotonic clock; the virtual clock (unit tests,
// TARNWIK_NOWAIT=1) advances only when the program waits, instantly, so the
// order of events is kept and no real time is spent.
#ifndef TARNWIK_PLATFORM_CLOCK_H_
#define TARNWIK_PLATFORM_CLOCK_H_

#include <cstdint>

namespace tarnwik {

constexpr double kTicksPerSecond = 18.2;

// The host's monotonic clock in nanoseconds (real time, whatever the run's
// clock is).
std::int64_t MonotonicNs();

class Clock {
 public:
  virtual ~Clock() = default;
  // Time since the clock started, in ticks (fractional).
  virtual double Now() const = 0;
  // Lets `ticks` of time pass (a real sleep, or a virtual advance).
  virtual void Sleep(double ticks) = 0;
  virtual bool IsVirtual() const = 0;

  // The tick count: whole ticks since the start.
  std::uint32_t TickCount() const { return static_cast<std::uint32_t>(Now()); }
  // Sleeps until the tick count has changed once (the next whole tick).
  void SleepToNextTick();
};

class RealClock final : public Clock {
 public:
  RealClock();
  double Now() const override;
  void Sleep(double ticks) override;
  bool IsVirtual() const override { return false; }

 private:
  std::int64_t start_ns_;
};

class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  void Sleep(double ticks) override {
    if (ticks > 0) now_ += ticks;
  }
  bool IsVirtual() const override { return true; }

 private:
  double now_ = 0;
};

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_CLOCK_H_
