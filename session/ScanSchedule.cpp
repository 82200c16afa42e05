#include "ScanSchedule.h"

TScanSchedule::TScanSchedule(TClock::time_point Origin, TClock::duration Interval)
    : FOrigin(Origin), FInterval(Interval), FNextSlot(Origin), FLateStarts(0) {}

TScanSchedule::TClock::time_point TScanSchedule::NextStart(TClock::time_point Now) {
  if (FInterval <= TClock::duration::zero()) return Now;
  if (Now <= FNextSlot) {
    const TClock::time_point Start = FNextSlot;
    FNextSlot += FInterval;
    return Start;
  }
  ++FLateStarts;
  // The slot this late start falls in; the next scan waits for the one after it.
  const auto SlotsPassed = (Now - FOrigin) / FInterval;
  FNextSlot = FOrigin + (SlotsPassed + 1) * FInterval;
  return Now;
}

uint64_t TScanSchedule::LateStarts() const { return FLateStarts; }
