#include "Recorder.h"

#include "StopRequests.h"

namespace {

using TSteady = std::chrono::steady_clock;

class TStopRequestClock final : public TSessionClock {
 public:
  TSteady::time_point Now() override { return TSteady::now(); }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::now();
  }
  void SleepUntil(TSteady::time_point Deadline) override { SleepUntilStopRequest(Deadline); }
};

// The caller's events, with a failed output as one more reason to stop.
class TRecordingEvents final : public TRunEvents {
 public:
  TRecordingEvents(TRecordEvents& Events, const TRecordTarget& Recording)
      : FEvents(Events), FRecording(Recording) {}

  bool StopRequested() override { return FRecording.Failed() || FEvents.StopRequested(); }
  void ScanFailed(uint64_t RunIndex, const std::string& StatusText) override {
    FEvents.ScanFailed(RunIndex, StatusText);
  }
  void Progress(const TScanTally& Tally) override { FEvents.Progress(Tally); }

 private:
  TRecordEvents& FEvents;
  const TRecordTarget& FRecording;
};

}  // namespace

TSessionClock& StopRequestClock() {
  static TStopRequestClock Clock;
  return Clock;
}

TRecordEnd Record(TScanSession& Session, TRecordTarget& Recording, const TRecordPlan& Plan,
                  TRecordEvents& Events) {
  TRunPlan RunPlan;
  RunPlan.Count = Plan.Count;
  RunPlan.Interval = Plan.Interval;
  if (Plan.Duration) RunPlan.Duration = *Plan.Duration;
  RunPlan.Failures = Plan.KeepGoing ? fpKeepGoing : fpStopAfterFailuresInARow;

  TRecordingEvents RecordingEvents(Events, Recording);
  Session.Attach(Recording);
  const TRunEnd End = Session.Run(RunPlan, RecordingEvents);
  Session.Detach(Recording);  // completes and syncs the file
  if (End == rnNone) return reNoBoard;
  if (!Recording.Completed()) return reWriteFailed;
  switch (End) {
    case rnScansFailed:
      return reScansFailed;
    case rnStopped:
      return reStopped;
    default:
      return reDone;
  }
}
