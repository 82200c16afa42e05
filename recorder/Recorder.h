#pragma once
// A recording run: the scan session run inline on the schedule, one row per successful scan
// into the recording, until the count or the duration is reached, the caller asks to stop,
// scans keep failing or the output fails. The scan in progress always finishes and its row is
// written; the recording is completed and synced at the end. The board is the caller's to
// release, through the session's shutdown.

#include <chrono>
#include <cstdint>
#include <optional>

#include "RecordTarget.h"
#include "ScanSession.h"

// The run's contact with time, replaceable in tests.
using TRecordClock = TSessionClock;
// The monotonic clock, UTC from the system, and a sleep that a stop request cuts short
// (StopRequests.h).
TSessionClock& StopRequestClock();

using TRecordEvents = TRunEvents;

struct TRecordPlan {
  uint64_t Count = 1;                                 // scans, successful or not; 0 for no limit
  std::optional<std::chrono::microseconds> Duration;  // no scan starts after it has passed
  std::chrono::microseconds Interval{0};              // zero: back to back
  bool KeepGoing = false;                             // do not stop on failing scans
};

enum TRecordEnd {
  reDone,         // count or duration reached
  reStopped,      // the caller asked to stop
  reScansFailed,  // FailedScansInARowLimit failed scans in a row
  reWriteFailed,  // the output failed; the recording's writer says why
  reNoBoard,      // the session has no board to scan
};

// Runs the plan on Session with Recording attached, started already, and completes it.
TRecordEnd Record(TScanSession& Session, TRecordTarget& Recording, const TRecordPlan& Plan,
                  TRecordEvents& Events);
