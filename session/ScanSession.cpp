#include "ScanSession.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "NumberText.h"

namespace {

using TSteady = std::chrono::steady_clock;

// A run made inline waits in slices, so a stop request and the progress are served meanwhile.
constexpr auto WaitSlice = std::chrono::milliseconds(100);

class TSystemClock final : public TSessionClock {
 public:
  TSteady::time_point Now() override { return TSteady::now(); }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::now();
  }
  void SleepUntil(TSteady::time_point Deadline) override {
    std::this_thread::sleep_until(Deadline);
  }
};

}  // namespace

TSessionClock& TSessionClock::System() {
  static TSystemClock Clock;
  return Clock;
}

TScanSession::TScanSession(TAcquisition Acquisition, TSessionClock& Clock)
    : FAcquisition(std::move(Acquisition)), FClock(Clock) {}

std::string TFailedStreak::Text(const TScanFrame& Frame) {
  return std::to_string(FailedScansInARowLimit) + " failed scans in a row: " + Frame.StatusText;
}

std::string RunPaceText(std::chrono::microseconds Interval) {
  if (Interval.count() <= 0) return "back to back";
  std::string Text = "every ";
  AppendGeneral(Text, static_cast<double>(Interval.count()) / 1000.0, ".");
  return Text + " ms";
}

TScanSession::~TScanSession() { Shutdown(); }

const TBringUpResult& TScanSession::BringUp() {
  if (!FBringUp) FBringUp = FAcquisition.BringUp();
  return *FBringUp;
}

void TScanSession::ScanNow(TSteady::time_point SlotStart) {
  FFrame.Index = FNextIndex++;
  FFrame.SlotStart = SlotStart;
  FFrame.Ok = FAcquisition.ScanReadings(FFrame.Readings, FFrame.Written, FFrame.StatusText);
  FFrame.Completed = FClock.Now();
  FFrame.CompletedUtc = FClock.UtcNow();
  for (TScanSink* Sink : FSinks) Sink->Scan(FFrame);
}

const TScanFrame& TScanSession::Press() {
  if (!FShutDown) ScanNow(FClock.Now());
  return FFrame;
}

bool TScanSession::Start(const TRunPlan& Plan) {
  if (FRunning || FShutDown || !BoardUp()) return false;
  FPlan = Plan;
  FRunning = true;
  FOrigin = FClock.Now();
  FEnd = Plan.Duration ? FOrigin + *Plan.Duration : TSteady::time_point::max();
  FSchedule.emplace(FOrigin, Plan.Interval);
  FNextStart = FSchedule->NextStart(FOrigin);  // the origin itself: never late
  FFailedInARow = 0;
  FTally = TScanTally();
  return true;
}

void TScanSession::EndRun(TRunEnd End) {
  FRunning = false;
  FLastEnd = End;
  FTally.Elapsed = FClock.Now() - FOrigin;
}

void TScanSession::Stop() {
  if (FRunning) EndRun(rnStopped);
}

const TScanFrame* TScanSession::Serve() {
  if (!FRunning || FClock.Now() < FNextStart) return nullptr;
  const TSteady::time_point Start = FNextStart;
  ScanNow(Start);
  if (FTally.Scans == 0) FTally.FirstStart = Start;
  FTally.LastStart = Start;
  ++FTally.Scans;
  if (FFrame.Ok) {
    FFailedInARow = 0;
  } else {
    ++FTally.FailedScans;
    ++FFailedInARow;
  }
  FTally.Elapsed = FFrame.Completed - FOrigin;
  if (FPlan.Failures == fpStopAfterFailuresInARow && FFailedInARow >= FailedScansInARowLimit) {
    EndRun(rnScansFailed);
  } else if (FPlan.Count != 0 && FTally.Scans >= FPlan.Count) {
    EndRun(rnDone);
  } else {
    // The next slot, asked at once: a scan that overran its slot makes the next start late.
    FNextStart = FSchedule->NextStart(FClock.Now());
    FTally.LateStarts = FSchedule->LateStarts();
    if (FNextStart >= FEnd) EndRun(rnDone);
  }
  return &FFrame;
}

TRunEnd TScanSession::Run(const TRunPlan& Plan, TRunEvents& Events) {
  if (!Start(Plan)) return rnNone;
  while (FRunning) {
    if (Events.StopRequested()) {
      EndRun(rnStopped);
      break;
    }
    const TSteady::time_point Now = FClock.Now();
    if (Now < FNextStart) {
      Events.Progress(FTally);
      FClock.SleepUntil(std::min(FNextStart, Now + WaitSlice));
      continue;
    }
    if (const TScanFrame* Frame = Serve(); Frame && !Frame->Ok)
      Events.ScanFailed(FTally.Scans - 1, Frame->StatusText);
    Events.Progress(FTally);
  }
  return FLastEnd;
}

void TScanSession::Attach(TScanSink& Sink) {
  if (std::find(FSinks.begin(), FSinks.end(), &Sink) != FSinks.end()) return;
  FSinks.push_back(&Sink);
  Sink.Begin(FNextIndex);
}

void TScanSession::Detach(TScanSink& Sink) {
  const auto Found = std::find(FSinks.begin(), FSinks.end(), &Sink);
  if (Found == FSinks.end()) return;
  FSinks.erase(Found);
  Sink.End();
}

void TScanSession::Shutdown() {
  if (FShutDown) return;
  Stop();
  while (!FSinks.empty()) Detach(*FSinks.back());
  FShutDown = true;
  // The last call into the board, whatever the bring-up achieved.
  FAcquisition.Release();
}
