// The window's timed scanning, free of any GUI: when each scan is due on the schedule, and the
// run's tally for the status bar. The window's timer only wakes it at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "ScanSchedule.h"

class TTimedRun {
 public:
  using TClock = std::chrono::steady_clock;

  // Starts a run at Now; its first scan is due at once.
  void Start(TClock::time_point Now, TClock::duration Interval);
  void Stop();
  bool Running() const { return FSchedule.has_value(); }
  TClock::duration Interval() const { return FInterval; }

  // The start of the next scan, asked at Now after the last one ended: its slot, or Now when
  // the last scan overran it (a late start, counted; the missed slots are dropped).
  TClock::time_point NextStart(TClock::time_point Now);
  // A scan began at Start and succeeded or failed.
  void ScanMade(TClock::time_point Start, bool Ok);

  uint64_t Scans() const { return FScans; }
  uint64_t FailedScans() const { return FFailed; }
  uint64_t LateStarts() const { return FSchedule ? FSchedule->LateStarts() : FLastLate; }
  // Scans per second between the first and the last scan's starts; 0 before the second scan.
  double AchievedRate() const;

 private:
  std::optional<TScanSchedule> FSchedule;
  TClock::duration FInterval{};
  TClock::time_point FFirstStart{};
  TClock::time_point FLastStart{};
  uint64_t FScans = 0;
  uint64_t FFailed = 0;
  uint64_t FLastLate = 0;  // kept after Stop, for the status bar
};

// "50 ms", "1 s", "1.5 s": an interval as the window shows it, and as its dialog reads it.
std::string IntervalText(std::chrono::milliseconds Interval);
