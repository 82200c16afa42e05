#pragma once
// When each scan starts. Scans keep to a grid of slots Origin + k × Interval on a monotonic
// clock, so no error builds up over hours. A scan that asks after its slot has passed starts
// at once and counts as late; the slots it missed are dropped, so no burst of catch-up scans
// follows, and the next scan waits for the first slot after this one's start. An Interval of
// zero runs scans back to back, none of them late.

#include <chrono>
#include <cstdint>

class TScanSchedule {
 public:
  using TClock = std::chrono::steady_clock;

  TScanSchedule(TClock::time_point Origin, TClock::duration Interval);

  // The start of the next scan, asked at Now (before any wait): its slot, or Now when late.
  TClock::time_point NextStart(TClock::time_point Now);
  uint64_t LateStarts() const;

 private:
  TClock::time_point FOrigin;
  TClock::duration FInterval;
  TClock::time_point FNextSlot;
  uint64_t FLateStarts;
};
