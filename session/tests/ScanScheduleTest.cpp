#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ScanSchedule.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TClock = TScanSchedule::TClock;

// Scans of the given lengths, each asking for its start as soon as the one before ends:
// the starts, in milliseconds from the origin.
std::vector<long> StartsFor(const std::vector<long>& ScanLengths, TScanSchedule& Schedule,
                            TClock::time_point Origin) {
  std::vector<long> Starts;
  TClock::time_point Now = Origin;
  for (const long Length : ScanLengths) {
    const TClock::time_point Start = Schedule.NextStart(Now);
    EXPECT_GE(Start, Now);
    Starts.push_back(
        static_cast<long>(std::chrono::duration_cast<milliseconds>(Start - Origin).count()));
    Now = Start + milliseconds(Length);
  }
  return Starts;
}

TEST(SessionScanSchedule, KeepsToTheGridAndDropsMissedSlotsWithoutABurst) {
  struct TCase {
    const char* Name;
    long Interval;
    std::vector<long> ScanLengths;
    std::vector<long> Starts;
    uint64_t LateStarts;
  };
  const TCase Cases[] = {
      {"on time", 100, {10, 10, 10, 10}, {0, 100, 200, 300}, 0},
      {"a scan exactly one slot long", 100, {100, 100, 100}, {0, 100, 200}, 0},
      // The third scan overruns to 450: the fourth starts at once, the fifth back on the grid.
      {"one overrun", 100, {10, 10, 250, 10, 10}, {0, 100, 200, 450, 500}, 1},
      // Every scan overruns: each next one starts at once, never two to catch up.
      {"slow scans", 10, {50, 50, 50, 50}, {0, 50, 100, 150}, 3},
      {"an overrun ending on a later slot", 100, {300, 10, 10}, {0, 300, 400}, 1},
      {"back to back", 0, {7, 3, 5}, {0, 7, 10}, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TClock::time_point Origin = TClock::time_point() + 12345ms;
    TScanSchedule Schedule(Origin, milliseconds(Case.Interval));
    EXPECT_EQ(StartsFor(Case.ScanLengths, Schedule, Origin), Case.Starts);
    EXPECT_EQ(Schedule.LateStarts(), Case.LateStarts);
  }
}

// Slots stay at Origin + k × Interval however many scans pass: nothing drifts over a long run.
TEST(SessionScanSchedule, SlotsDoNotDriftOverALongRun) {
  const TClock::time_point Origin{};
  const auto Interval = std::chrono::microseconds(333'333);
  TScanSchedule Schedule(Origin, Interval);
  TClock::time_point Start{};
  TClock::time_point Now = Origin;
  for (int Scan = 0; Scan <= 1'000'000; ++Scan) {
    Start = Schedule.NextStart(Now);
    Now = Start + 1ms;
  }
  EXPECT_EQ(Start - Origin, 1'000'000 * Interval);
  EXPECT_EQ(Schedule.LateStarts(), 0u);
}

}  // namespace
