#pragma once
// The figures of one run: what the status bar, the progress line and the end-of-run line show.

#include <chrono>
#include <cstdint>

struct TScanTally {
  uint64_t Scans = 0;  // failed ones included
  uint64_t FailedScans = 0;
  uint64_t LateStarts = 0;
  std::chrono::steady_clock::duration Elapsed{};  // from the run's start to its last look
  std::chrono::steady_clock::time_point FirstStart{};
  std::chrono::steady_clock::time_point LastStart{};

  // Scans per second between the first and the last scan's starts; 0 before the second scan.
  double AchievedRate() const {
    const std::chrono::duration<double> Span = LastStart - FirstStart;
    if (Scans < 2 || Span.count() <= 0) return 0;
    return static_cast<double>(Scans - 1) / Span.count();
  }
};
