#pragma once
// A recording run: scans on the schedule, one row per successful scan into the output, until
// the count or the duration is reached, the caller asks to stop, scans keep failing or the
// output fails. The scan in progress always finishes and its row is written; the output is
// synced at the end. The board is the caller's to release.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Acquisition.h"
#include "OutputFile.h"
#include "RowFormat.h"

// The run's contact with time, replaceable in tests.
class TRecordClock {
 public:
  virtual ~TRecordClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual std::chrono::system_clock::time_point UtcNow() = 0;
  // Returns at Deadline or earlier (a stop request); the run looks at the time again.
  virtual void SleepUntil(std::chrono::steady_clock::time_point Deadline) = 0;

  // The monotonic clock, UTC from the system, and a sleep that a stop request cuts short
  // (StopRequests.h).
  static TRecordClock& System();
};

struct TRecordTally {
  uint64_t Scans = 0;
  uint64_t Rows = 0;
  uint64_t FailedScans = 0;
  uint64_t LateStarts = 0;
  std::chrono::steady_clock::duration Elapsed{};
};

// What the run tells its caller, and asks it.
class TRecordEvents {
 public:
  virtual ~TRecordEvents() = default;
  // Asked before each scan and while waiting for one.
  virtual bool StopRequested() = 0;
  virtual void ScanFailed(uint64_t ScanIndex, const std::string& StatusText) = 0;
  // After each scan and at least ten times a second while waiting.
  virtual void Progress(const TRecordTally& Tally) = 0;
};

struct TRecordPlan {
  uint64_t Count = 1;                                 // scans, successful or not; 0 for no limit
  std::optional<std::chrono::microseconds> Duration;  // no scan starts after it has passed
  std::chrono::microseconds Interval{0};              // zero: back to back
  bool KeepGoing = false;                             // do not stop on failing scans
};

// Failed scans in a row that end a run without KeepGoing.
constexpr uint64_t FailedScansInARowLimit = 3;

enum TRecordEnd {
  reDone,         // count or duration reached
  reStopped,      // the caller asked to stop
  reScansFailed,  // FailedScansInARowLimit failed scans in a row
  reWriteFailed,  // the output failed; its ErrorText says why
};

TRecordEnd Record(TAcquisition& Acquisition, const TRowFormatter& Formatter, TOutputFile& Output,
                  const TRecordPlan& Plan, TRecordClock& Clock, TRecordEvents& Events,
                  TRecordTally& Tally);
