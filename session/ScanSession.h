#pragma once
// A scan session: the board from its bring-up through every scan to its reset, the schedule of
// timed runs, the run's tally, the failure policy, and the sinks each scan is handed to. It runs
// inline on its caller's thread and makes every call into the device library from there: the
// command-line recorder runs it on its main thread, the window drives it from its UI thread's
// timers and the Scan button, so a library that relies on the thread that loaded it is served.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Acquisition.h"
#include "ScanSchedule.h"
#include "ScanSink.h"
#include "ScanTally.h"
#include "SessionClock.h"

enum TFailurePolicy {
  fpKeepGoing,                // failed scans are counted and the run goes on
  fpStopAfterFailuresInARow,  // FailedScansInARowLimit failed scans in a row end the run
};

// Failed scans in a row that end a run under fpStopAfterFailuresInARow.
constexpr uint64_t FailedScansInARowLimit = 3;

// Failed scans in a row, followed scan by scan: a streak is told once, at the scan that makes
// it FailedScansInARowLimit long, and again only after a good scan has ended it.
class TFailedStreak {
 public:
  // True at the scan that forms a streak.
  bool Formed(const TScanFrame& Frame) {
    FInARow = Frame.Ok ? 0 : FInARow + 1;
    return FInARow == FailedScansInARowLimit;
  }
  // "3 failed scans in a row: <the board's text>", for the scan that formed it.
  static std::string Text(const TScanFrame& Frame);

 private:
  uint64_t FInARow = 0;
};

// How a run goes, as its start event says it: "every 50 ms", "back to back".
std::string RunPaceText(std::chrono::microseconds Interval);

struct TRunPlan {
  std::chrono::steady_clock::duration Interval{};  // zero: back to back
  uint64_t Count = 0;                              // scans, failed ones included; 0: no limit
  std::optional<std::chrono::steady_clock::duration> Duration;  // no scan starts after it
  TFailurePolicy Failures = fpKeepGoing;
};

enum TRunEnd {
  rnNone,         // no run has ended (or none could start: no board)
  rnDone,         // count or duration reached
  rnStopped,      // stopped by its caller
  rnScansFailed,  // FailedScansInARowLimit failed scans in a row
};

// What a run made inline tells its caller, and asks it.
class TRunEvents {
 public:
  virtual ~TRunEvents() = default;
  // Asked before each scan and while waiting for one.
  virtual bool StopRequested() = 0;
  // RunIndex counts the run's scans from 0.
  virtual void ScanFailed(uint64_t RunIndex, const std::string& StatusText) = 0;
  // After each scan and at least ten times a second while waiting.
  virtual void Progress(const TScanTally& Tally) = 0;
};

class TScanSession {
 public:
  using TSteady = std::chrono::steady_clock;

  explicit TScanSession(TAcquisition Acquisition, TSessionClock& Clock = TSessionClock::System());
  // Shuts down, if that has not happened yet.
  ~TScanSession();
  TScanSession(const TScanSession&) = delete;
  TScanSession& operator=(const TScanSession&) = delete;

  // Brings the board up, once: later calls give the first result.
  const TBringUpResult& BringUp();
  bool BoardUp() const { return FBringUp && FBringUp->Ranges.has_value(); }

  // A Scan press: one scan now, outside any run's schedule and tally, handed to the sinks.
  // Pressing without a board scans anyway, and the frame says why it failed.
  const TScanFrame& Press();

  // Starts a timed run whose first scan is due at once; false, with nothing changed, without a
  // board, after shutting down, or while a run is going.
  bool Start(const TRunPlan& Plan);
  // Ends the run as stopped; the tally stays until the next start.
  void Stop();
  bool Running() const { return FRunning; }
  // Why the last run ended.
  TRunEnd LastEnd() const { return FLastEnd; }
  // When the run's next scan is due.
  TSteady::time_point NextStart() const { return FNextStart; }
  // Makes the run's next scan if it is due at the clock's time; null when none was due.
  const TScanFrame* Serve();
  // Makes a whole run inline: waits for each slot in slices of at most 100 ms through the
  // clock's SleepUntil, until the plan is done, the scans fail or Events asks to stop.
  TRunEnd Run(const TRunPlan& Plan, TRunEvents& Events);

  // The interval a run started by StartRun keeps to; a run going keeps its own.
  TSteady::duration Interval() const { return FInterval; }
  void SetInterval(TSteady::duration Interval) { FInterval = Interval; }
  // A run at Interval with no end of its own, failed scans counted: the window's runs.
  bool StartRun() { return Start({FInterval, 0, std::nullopt, fpKeepGoing}); }
  // The plan of the run going, or of the last one.
  const TRunPlan& Plan() const { return FPlan; }
  const TScanTally& Tally() const { return FTally; }
  // The newest scan, pressed or timed.
  const TScanFrame& LastFrame() const { return FFrame; }

  // A sink sees every scan from its Attach to its Detach or the shutdown. Neither may be
  // called from a sink's own Scan.
  void Attach(TScanSink& Sink);
  void Detach(TScanSink& Sink);

  // Stops a run, ends every sink and resets the board: the last call into it. Once.
  void Shutdown();
  bool IsShutDown() const { return FShutDown; }

 private:
  void ScanNow(TSteady::time_point SlotStart);
  void EndRun(TRunEnd End);

  TAcquisition FAcquisition;
  TSessionClock& FClock;
  std::optional<TBringUpResult> FBringUp;
  bool FShutDown = false;

  TScanFrame FFrame;
  uint64_t FNextIndex = 0;
  std::vector<TScanSink*> FSinks;

  TSteady::duration FInterval{};
  TRunPlan FPlan;
  bool FRunning = false;
  TRunEnd FLastEnd = rnNone;
  std::optional<TScanSchedule> FSchedule;
  TSteady::time_point FOrigin{};
  TSteady::time_point FEnd{};
  TSteady::time_point FNextStart{};
  uint64_t FFailedInARow = 0;
  TScanTally FTally;
};
