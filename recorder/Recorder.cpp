#include "Recorder.h"

#include <array>

#include "ScanSchedule.h"
#include "StopRequests.h"

namespace {

using TSteady = std::chrono::steady_clock;

// Waits in slices, so a stop request and the sync and progress clocks are served meanwhile.
constexpr auto WaitSlice = std::chrono::milliseconds(100);

class TSystemClock final : public TRecordClock {
 public:
  TSteady::time_point Now() override { return TSteady::now(); }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::now();
  }
  void SleepUntil(TSteady::time_point Deadline) override { SleepUntilStopRequest(Deadline); }
};

}  // namespace

TRecordClock& TRecordClock::System() {
  static TSystemClock Clock;
  return Clock;
}

TRecordEnd Record(TAcquisition& Acquisition, const TRowFormatter& Formatter, TOutputFile& Output,
                  const TRecordPlan& Plan, TRecordClock& Clock, TRecordEvents& Events,
                  TRecordTally& Tally) {
  const TSteady::time_point Origin = Clock.Now();
  const TSteady::time_point End =
      Plan.Duration ? Origin + *Plan.Duration : TSteady::time_point::max();
  TScanSchedule Schedule(Origin, Plan.Interval);
  std::array<double, ChannelCount> Readings;
  std::string StatusText;
  std::string Row;
  uint64_t FailedInARow = 0;

  const auto Finish = [&](TRecordEnd Ending) {
    Tally.LateStarts = Schedule.LateStarts();
    Tally.Elapsed = Clock.Now() - Origin;
    if (Ending != reWriteFailed && !Output.Sync(Clock.Now())) Ending = reWriteFailed;
    return Ending;
  };

  // The first scan's slot is the origin itself, so it is never late.
  TSteady::time_point Now = Origin;
  while (Plan.Count == 0 || Tally.Scans < Plan.Count) {
    if (Events.StopRequested()) return Finish(reStopped);
    const TSteady::time_point Start = Schedule.NextStart(Now);
    Tally.LateStarts = Schedule.LateStarts();
    if (Start >= End) return Finish(reDone);
    if (Now < Start && !Output.Flush()) return Finish(reWriteFailed);  // rows out before idling
    while (Now < Start) {
      if (Events.StopRequested()) return Finish(reStopped);
      if (!Output.Tick(Now)) return Finish(reWriteFailed);
      Events.Progress(Tally);
      Clock.SleepUntil(std::min(Start, Now + WaitSlice));
      Now = Clock.Now();
    }
    if (!Output.Tick(Now)) return Finish(reWriteFailed);

    const uint64_t Index = Tally.Scans++;
    if (Acquisition.ScanReadings(Readings, StatusText)) {
      FailedInARow = 0;
      Row.clear();
      Formatter.AppendRow(Row, Index, Clock.UtcNow(), Readings);
      if (!Output.Write(Row, Clock.Now())) return Finish(reWriteFailed);
      ++Tally.Rows;
    } else {
      ++Tally.FailedScans;
      Events.ScanFailed(Index, StatusText);
      if (++FailedInARow >= FailedScansInARowLimit && !Plan.KeepGoing) return Finish(reScansFailed);
    }
    Now = Clock.Now();
    Tally.Elapsed = Now - Origin;
    Events.Progress(Tally);
  }
  return Finish(reDone);
}
