#pragma once
// A session's contact with time, replaceable in tests: the monotonic clock the schedule keeps
// to, UTC for the rows, and the wait for the next slot of a run made inline.

#include <chrono>

class TSessionClock {
 public:
  virtual ~TSessionClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual std::chrono::system_clock::time_point UtcNow() = 0;
  // Returns at Deadline or earlier; the run looks at the time and its stop request again.
  virtual void SleepUntil(std::chrono::steady_clock::time_point Deadline) = 0;

  // The monotonic clock, UTC from the system, and a plain sleep.
  static TSessionClock& System();
};
