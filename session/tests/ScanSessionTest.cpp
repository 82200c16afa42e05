// The scan session on a scripted board and a clock the test moves: presses, timed runs served
// as the window's timer serves them, the sinks' view of the scans, and the board's lifetime.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ScanSession.h"
#include "ScriptedLibrary.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;
using TMs = std::chrono::milliseconds;

class TTestClock final : public TSessionClock {
 public:
  TSteady::time_point Time{};
  TSteady::time_point Now() override { return Time; }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Time.time_since_epoch()));
  }
  void SleepUntil(TSteady::time_point Deadline) override { Time = std::max(Time, Deadline); }
};

// The scripted board, each scan taking ScanCost on the test's clock and answering the next
// of Statuses (0 once they run out).
class TBoard final : public TDeviceLibrary {
 public:
  TBoard(TScriptedLibrary& Script, TTestClock& Clock) : FScript(Script), FClock(Clock) {}
  TMs ScanCost{2};
  std::vector<uint32_t> Statuses;

#define BOARD_FORWARD(Name, Parameters, Arguments)                    \
  uint32_t Name Parameters override {                                 \
    if (std::string_view(#Name) == "ADC_GetFastITScanV") BeginScan(); \
    return FScript.Name Arguments;                                    \
  }
  ORVANE_OPERATIONS(BOARD_FORWARD)
#undef BOARD_FORWARD

 private:
  void BeginScan() {
    FScript.ScanStatus = FScans < Statuses.size() ? Statuses[FScans] : 0;
    FScript.Readings = {static_cast<double>(FScans)};
    ++FScans;
    FClock.Time += ScanCost;
  }
  TScriptedLibrary& FScript;
  TTestClock& FClock;
  std::size_t FScans = 0;
};

// What a sink saw, one line per call.
class TNotingSink final : public TScanSink {
 public:
  std::vector<std::string> Seen;
  void Begin(uint64_t NextIndex) override { Seen.push_back("begin " + std::to_string(NextIndex)); }
  void Scan(const TScanFrame& Frame) override {
    const auto Ms = [](auto Time) {
      return std::to_string(std::chrono::duration_cast<TMs>(Time.time_since_epoch()).count());
    };
    Seen.push_back("scan " + std::to_string(Frame.Index) + " slot " + Ms(Frame.SlotStart) +
                   " done " + Ms(Frame.Completed) + " utc " + Ms(Frame.CompletedUtc) +
                   (Frame.Ok ? " ch0 " + std::to_string(static_cast<int>(Frame.Readings[0]))
                             : " " + Frame.StatusText));
  }
  void End() override { Seen.push_back("end"); }
};

struct TFixture {
  TScriptedLibrary Script;
  TTestClock Clock;
  TBoard* Board;
  std::unique_ptr<TScanSession> Session;

  TFixture() {
    auto Owned = std::make_unique<TBoard>(Script, Clock);
    Board = Owned.get();
    Session = std::make_unique<TScanSession>(TAcquisition(std::move(Owned)), Clock);
  }
  int Count(const std::string& Call) const {
    return static_cast<int>(std::count(Script.Calls.begin(), Script.Calls.end(), Call));
  }
  // Serves the run as the window's timer does: wakes at the due time, until Scans were made.
  std::vector<long> ServeUntil(std::size_t Scans) {
    std::vector<long> Starts;
    while (Session->Running() && Starts.size() < Scans) {
      Clock.Time = std::max(Clock.Time, Session->NextStart());
      const TScanFrame* Frame = Session->Serve();
      if (Frame == nullptr) break;
      Starts.push_back(static_cast<long>(
          std::chrono::duration_cast<TMs>(Frame->SlotStart.time_since_epoch()).count()));
    }
    return Starts;
  }
};

TEST(ScanSession, PressesAreEachOneScanOutsideTheRunsTallyAndEverySinkSeesThem) {
  TFixture F;
  ASSERT_TRUE(F.Session->BringUp().Ranges.has_value());
  F.Session->Press();  // before the sink: not seen by it
  TNotingSink Sink;
  F.Session->Attach(Sink);
  F.Board->Statuses = {0, 0, 9};
  F.Session->Press();
  F.Session->Press();
  F.Session->Detach(Sink);
  F.Session->Press();
  EXPECT_EQ(Sink.Seen, (std::vector<std::string>{
                           "begin 1",
                           "scan 1 slot 2 done 4 utc 4 ch0 1",
                           "scan 2 slot 4 done 6 utc 6 Error: ADC_GetFastITScanV returned error 9.",
                           "end",
                       }));
  EXPECT_EQ(F.Session->Tally().Scans, 0u);

  // A thousand queued presses make a thousand scans.
  for (int I = 0; I < 1000; ++I) F.Session->Press();
  EXPECT_EQ(F.Session->LastFrame().Index, 1003u);
  EXPECT_EQ(F.Count("ADC_GetFastITScanV(0, ptr)"), 1004);
}

TEST(ScanSession, ATimedRunKeepsToItsGridEndsByItsPlanAndTalliesOnlyItsOwnScans) {
  const struct {
    const char* Name;
    TRunPlan Plan;
    TMs Cost;
    std::vector<uint32_t> Statuses;
    std::vector<long> Starts;
    TRunEnd End;
    uint64_t Late, Failed;
  } Cases[] = {
      {"count", {100ms, 3, {}, fpKeepGoing}, 2ms, {}, {0, 100, 200}, rnDone, 0, 0},
      {"overruns are late and not made up",
       {10ms, 4, {}, fpKeepGoing},
       25ms,
       {},
       {0, 25, 50, 75},
       rnDone,
       3,
       0},
      {"no start at or after the duration",
       {100ms, 0, 300ms, fpKeepGoing},
       2ms,
       {},
       {0, 100, 200},
       rnDone,
       0,
       0},
      {"three failures in a row end it",
       {10ms, 0, {}, fpStopAfterFailuresInARow},
       2ms,
       {0, 5, 5, 0, 5, 5, 5, 0},
       {0, 10, 20, 30, 40, 50, 60},
       rnScansFailed,
       0,
       5},
      {"or not",
       {10ms, 8, {}, fpKeepGoing},
       2ms,
       {0, 5, 5, 0, 5, 5, 5, 0},
       {0, 10, 20, 30, 40, 50, 60, 70},
       rnDone,
       0,
       5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFixture F;
    F.Session->BringUp();
    F.Board->ScanCost = Case.Cost;
    F.Board->Statuses = Case.Statuses;
    if (!Case.Statuses.empty()) F.Board->Statuses.insert(F.Board->Statuses.begin(), 0);
    F.Session->Press();  // not the run's
    F.Clock.Time = TSteady::time_point{};
    ASSERT_TRUE(F.Session->Start(Case.Plan));
    EXPECT_FALSE(F.Session->Start(Case.Plan));  // one run at a time
    EXPECT_EQ(F.ServeUntil(100), Case.Starts);
    EXPECT_FALSE(F.Session->Running());
    EXPECT_EQ(F.Session->LastEnd(), Case.End);
    EXPECT_EQ(F.Session->Tally().Scans, Case.Starts.size());
    EXPECT_EQ(F.Session->Tally().LateStarts, Case.Late);
    EXPECT_EQ(F.Session->Tally().FailedScans, Case.Failed);
  }
}

TEST(ScanSession, AWakeBeforeTheSlotScansNothingAndAStopKeepsTheTally) {
  TFixture F;
  F.Session->BringUp();
  ASSERT_TRUE(F.Session->Start({50ms, 0, {}, fpKeepGoing}));
  EXPECT_EQ(F.ServeUntil(3), (std::vector<long>{0, 50, 100}));
  F.Clock.Time = F.Session->NextStart() - 1ms;
  EXPECT_EQ(F.Session->Serve(), nullptr);
  EXPECT_EQ(F.Count("ADC_GetFastITScanV(0, ptr)"), 3);
  F.Session->Stop();
  EXPECT_EQ(F.Session->LastEnd(), rnStopped);
  EXPECT_EQ(F.Session->Serve(), nullptr);
  EXPECT_EQ(F.Session->Tally().Scans, 3u);
  EXPECT_DOUBLE_EQ(F.Session->Tally().AchievedRate(), 20.0);
}

TEST(ScanSession, WithoutABoardPressesSayWhyAndNoRunStarts) {
  TFixture F;
  F.Script.ResolvedIndex = 0xFFFFFFFF;
  EXPECT_FALSE(F.Session->BringUp().Ranges.has_value());
  EXPECT_FALSE(F.Session->BoardUp());
  EXPECT_FALSE(F.Session->Start({}));
  F.Session->Press();  // reaches the board all the same, which answers for itself
  EXPECT_EQ(F.Script.Calls.back(), "ADC_GetFastITScanV(4294967295, ptr)");
  TNotingSink Sink;
  F.Session->Attach(Sink);
  F.Session->Shutdown();
  EXPECT_EQ(Sink.Seen.back(), "end");
  EXPECT_EQ(F.Script.Calls.back(), "ADC_ResetFastITScanV(4294967295)");
}

TEST(ScanSession, ShutdownStopsTheRunEndsTheSinksAndResetsTheBoardLastAndOnce) {
  TFixture F;
  TNotingSink Sink;
  {
    TScanSession& Session = *F.Session;
    Session.BringUp();
    Session.Attach(Sink);
    ASSERT_TRUE(Session.Start({10ms, 0, {}, fpKeepGoing}));
    F.ServeUntil(2);
    Session.Shutdown();
    EXPECT_FALSE(Session.Running());
    EXPECT_EQ(Session.LastEnd(), rnStopped);
    EXPECT_EQ(Sink.Seen.back(), "end");
    EXPECT_EQ(F.Script.Calls.back(), "ADC_ResetFastITScanV(0)");
    // Nothing reaches the board afterwards.
    const std::size_t Calls = F.Script.Calls.size();
    Session.Press();
    EXPECT_FALSE(Session.Start({}));
    Session.Shutdown();
    EXPECT_EQ(F.Script.Calls.size(), Calls);
  }
  F.Session.reset();
  EXPECT_EQ(F.Count("ADC_ResetFastITScanV(0)"), 1);
}

// A run made inline waits in slices through the clock, hearing a stop during the wait.
TEST(ScanSession, ARunMadeInlineWaitsInSlicesAndHearsAStop) {
  class TEvents final : public TRunEvents {
   public:
    int Progress_ = 0;
    int StopAt = -1;
    std::vector<std::string> Failures;
    bool StopRequested() override { return StopAt >= 0 && Progress_ >= StopAt; }
    void ScanFailed(uint64_t RunIndex, const std::string& Text) override {
      Failures.push_back(std::to_string(RunIndex) + " " + Text);
    }
    void Progress(const TScanTally&) override { ++Progress_; }
  };
  TFixture F;
  F.Session->BringUp();
  F.Board->Statuses = {0, 3};
  TEvents Events;
  EXPECT_EQ(F.Session->Run({1000ms, 2, {}, fpKeepGoing}, Events), rnDone);
  EXPECT_GE(Events.Progress_, 1 + 10 + 1);  // a report per slice of at most 100 ms
  EXPECT_EQ(Events.Failures,
            (std::vector<std::string>{"1 Error: ADC_GetFastITScanV returned error 3."}));

  TEvents Stopping;
  Stopping.StopAt = 3;
  const auto Before = F.Clock.Time;
  EXPECT_EQ(F.Session->Run({3600s, 0, {}, fpKeepGoing}, Stopping), rnStopped);
  EXPECT_EQ(F.Session->Tally().Scans, 1u);
  EXPECT_LT(F.Clock.Time - Before, 1s);
}

}  // namespace
