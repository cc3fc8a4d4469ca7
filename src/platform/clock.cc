/*
 * Turns the host's monotonic nanoseconds into ticks since construction, and ticks back into host
 * sleeps.
 */
#include "platform/clock.h"

#include <cmath>
#include <ctime>

namespace tarnwik {

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Clock::SleepToNextTick() {
  double now = Now();
  // From 3.4 the target is 4.0; from exactly 4.0 it is 5.0, so the wait is never zero.
  double next = std::floor(now) + 1.0;
  Sleep(next - now);
  // A real sleep may wake a hair early; the tick must have changed.
  while (Now() < next) Sleep(next - Now());
}

RealClock::RealClock() : start_ns_(MonotonicNs()) {}

double RealClock::Now() const {
  return static_cast<double>(MonotonicNs() - start_ns_) * 1e-9 * kTicksPerSecond;
}

void RealClock::Sleep(double ticks) {
  if (ticks <= 0) return;
  double seconds = ticks / kTicksPerSecond;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // An interrupted sleep stores the time left in ts, so the loop resumes the wait.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace tarnwik
