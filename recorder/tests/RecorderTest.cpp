#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceLibrary.h"
#include "FileText.h"
#include "Recorder.h"
#include "RecordingSink.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TSteady = std::chrono::steady_clock;

// Time that moves when a scan takes time or the run sleeps, and by a microsecond at each
// look, as a real clock does between two looks.
class TFakeClock final : public TRecordClock {
 public:
  TSteady::time_point Time{};

  TSteady::time_point Now() override { return Time += std::chrono::microseconds(1); }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::time_point(Time.time_since_epoch());
  }
  void SleepUntil(TSteady::time_point Deadline) override { Time = std::max(Time, Deadline); }
};

// A board whose scans take scripted times and return scripted statuses (the last ones
// repeat), noting when each scan started.
class TTimedBoard final : public TStubDeviceLibrary {
 public:
  TTimedBoard(TFakeClock& Clock, std::vector<long> Lengths, std::vector<uint32_t> Statuses)
      : FClock(Clock), FLengths(std::move(Lengths)), FStatuses(std::move(Statuses)) {}

  std::vector<long> Starts;  // milliseconds
  std::function<void()> DuringScan;

  // A board of the family, so the bring-up succeeds.
  uint32_t QueryDeviceInfo(uint32_t, uint32_t* ProductId, void*, void*, void*, void*) override {
    *ProductId = 0x8059;
    return 0;
  }
  uint32_t ADC_GetFastITScanV(uint32_t, double* Readings) override {
    const std::size_t Scan = Starts.size();
    Starts.push_back(static_cast<long>(
        std::chrono::duration_cast<milliseconds>(FClock.Time.time_since_epoch()).count()));
    if (DuringScan) DuringScan();
    FClock.Time += milliseconds(Pick(FLengths, Scan));
    const uint32_t Status = Pick(FStatuses, Scan);
    if (Status == 0) Readings[0] = static_cast<double>(Scan) / 4;
    return Status;
  }

 private:
  template <class T>
  static T Pick(const std::vector<T>& Script, std::size_t Scan) {
    return Script[std::min(Scan, Script.size() - 1)];
  }

  TFakeClock& FClock;
  std::vector<long> FLengths;
  std::vector<uint32_t> FStatuses;
};

class TNotedEvents final : public TRecordEvents {
 public:
  bool Stop = false;
  int StopAtProgress = -1;  // asks to stop once this many progress reports have come
  std::vector<std::string> Failures;
  int ProgressCalls = 0;

  bool StopRequested() override {
    return Stop || (StopAtProgress >= 0 && ProgressCalls >= StopAtProgress);
  }
  void ScanFailed(uint64_t ScanIndex, const std::string& StatusText) override {
    Failures.push_back(std::to_string(ScanIndex) + ": " + StatusText);
  }
  void Progress(const TScanTally&) override { ++ProgressCalls; }
};

// One run on the timed board into a CSV file of channel 0.
struct TRun {
  TFakeClock Clock;
  TTimedBoard* Board;
  TScanSession Session;
  TNotedEvents Events;
  TTempFolder Folder;
  TRecordingSink Recording{TRowFormatter(rfCsv, {0}, false)};

  TRun(std::vector<long> Lengths, std::vector<uint32_t> Statuses = {0})
      : TRun(std::make_unique<TTimedBoard>(Clock, std::move(Lengths), std::move(Statuses))) {}

  TRecordEnd Record(const TRecordPlan& Plan, const std::string& Path = {}) {
    const TRowFormatter& Formatter = Recording.Formatter();
    auto Output = std::make_unique<TOutputFile>();
    EXPECT_EQ(Output->Open(Path.empty() ? FileIn(Folder, "run.csv") : Path,
                           Path.empty() ? omCreateNew : omReplace, Formatter.Header(),
                           Formatter.FileStart(), Clock.Now()),
              orNone);
    Recording.Start(std::move(Output), nullptr);
    EXPECT_TRUE(Session.BringUp().Ranges.has_value());
    return ::Record(Session, Recording, Plan, Events);
  }
  const TScanTally& Tally() const { return Session.Tally(); }

  // The data rows of the file, without the header.
  std::vector<std::string> Rows() const {
    std::istringstream Text(ReadWhole(FileIn(Folder, "run.csv")));
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(Text, Line);) Lines.push_back(Line);
    EXPECT_FALSE(Lines.empty());
    if (!Lines.empty()) Lines.erase(Lines.begin());
    return Lines;
  }

 private:
  explicit TRun(std::unique_ptr<TTimedBoard> Owned)
      : Board(Owned.get()), Session(TAcquisition(std::move(Owned)), Clock) {}
};

TRecordPlan Plan(uint64_t Count, milliseconds Interval = 0ms,
                 std::optional<milliseconds> Duration = std::nullopt, bool KeepGoing = false) {
  TRecordPlan Result;
  Result.Count = Count;
  Result.Interval = Interval;
  if (Duration) Result.Duration = *Duration;
  Result.KeepGoing = KeepGoing;
  return Result;
}

TEST(RecorderRun, WritesOneRowPerScanForTheCount) {
  TRun Run({5});
  EXPECT_EQ(Run.Record(Plan(3)), reDone);
  EXPECT_EQ(Run.Rows(), (std::vector<std::string>{"0,1970-01-01T00:00:00.005Z,0",
                                                  "1,1970-01-01T00:00:00.010Z,0.25",
                                                  "2,1970-01-01T00:00:00.015Z,0.5"}));
  EXPECT_EQ(Run.Board->Starts, (std::vector<long>{0, 5, 10}));  // back to back
  EXPECT_EQ(Run.Tally().Scans, 3u);
  EXPECT_EQ(Run.Recording.Writer().RowsWritten(), 3u);
  EXPECT_GE(Run.Tally().Elapsed, 15ms);
  EXPECT_LT(Run.Tally().Elapsed, 16ms);
}

TEST(RecorderRun, KeepsTheIntervalCountsLateStartsAndStopsAtTheDuration) {
  struct TCase {
    const char* Name;
    TRecordPlan Plan;
    std::vector<long> Lengths;
    std::vector<long> Starts;
    uint64_t LateStarts;
  };
  const TCase Cases[] = {
      {"count with interval", Plan(4, 100ms), {10}, {0, 100, 200, 300}, 0},
      {"one overrun, no burst", Plan(6, 100ms), {10, 10, 250, 10}, {0, 100, 200, 450, 500, 600}, 1},
      {"scans slower than the interval", Plan(4, 10ms), {50}, {0, 50, 100, 150}, 3},
      // No scan starts at or after the duration; the count no longer limits.
      {"duration", Plan(0, 300ms, 1000ms), {10}, {0, 300, 600, 900}, 0},
      {"duration back to back", Plan(0, 0ms, 100ms), {30}, {0, 30, 60, 90}, 0},
      {"count before duration", Plan(2, 300ms, 1000ms), {10}, {0, 300}, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRun Run(Case.Lengths);
    EXPECT_EQ(Run.Record(Case.Plan), reDone);
    EXPECT_EQ(Run.Board->Starts, Case.Starts);
    EXPECT_EQ(Run.Tally().LateStarts, Case.LateStarts);
    EXPECT_EQ(Run.Rows().size(), Case.Starts.size());
  }
}

TEST(RecorderRun, FailedScansWriteNoRowAndThreeInARowEndTheRun) {
  const std::vector<uint32_t> Statuses = {0, 7, 7, 0, 7, 7, 7, 0};
  {
    TRun Run({1}, Statuses);
    EXPECT_EQ(Run.Record(Plan(0)), reScansFailed);
    EXPECT_EQ(Run.Events.Failures,
              (std::vector<std::string>{"1: Error: ADC_GetFastITScanV returned error 7.",
                                        "2: Error: ADC_GetFastITScanV returned error 7.",
                                        "4: Error: ADC_GetFastITScanV returned error 7.",
                                        "5: Error: ADC_GetFastITScanV returned error 7.",
                                        "6: Error: ADC_GetFastITScanV returned error 7."}));
    EXPECT_EQ(Run.Rows(), (std::vector<std::string>{"0,1970-01-01T00:00:00.001Z,0",
                                                    "3,1970-01-01T00:00:00.004Z,0.75"}));
    EXPECT_EQ(Run.Tally().FailedScans, 5u);
    EXPECT_EQ(Run.Tally().Scans, 7u);
  }
  {
    TRun Run({1}, Statuses);
    EXPECT_EQ(Run.Record(Plan(8, 0ms, std::nullopt, true)), reDone);
    EXPECT_EQ(Run.Tally().FailedScans, 5u);
    EXPECT_EQ(Run.Rows().size(), 3u);
  }
}

// A stop asked for during a scan lets that scan finish and write its row; none follows.
TEST(RecorderRun, AStopDuringAScanKeepsItsRow) {
  TRun Run({20});
  Run.Board->DuringScan = [&] {
    if (Run.Board->Starts.size() == 3) Run.Events.Stop = true;
  };
  EXPECT_EQ(Run.Record(Plan(0, 50ms)), reStopped);
  EXPECT_EQ(Run.Board->Starts, (std::vector<long>{0, 50, 100}));
  EXPECT_EQ(Run.Rows().size(), 3u);
}

// While waiting for the next slot the run reports progress in slices and hears a stop.
TEST(RecorderRun, WaitsInSlicesThatHearAStop) {
  TRun Run({1});
  int ReportsBeforeSecondScan = 0;
  Run.Board->DuringScan = [&] { ReportsBeforeSecondScan = Run.Events.ProgressCalls; };
  EXPECT_EQ(Run.Record(Plan(2, 1000ms)), reDone);
  // One report after the first scan, one per slice of the wait (at most 100 ms each).
  EXPECT_GE(ReportsBeforeSecondScan, 1 + 10);

  TRun Stopped({1});
  Stopped.Events.StopAtProgress = 3;  // during the wait for the second slot
  EXPECT_EQ(Stopped.Record(Plan(0, 3600000ms)), reStopped);
  EXPECT_EQ(Stopped.Board->Starts.size(), 1u);
  EXPECT_EQ(Stopped.Rows().size(), 1u);
  EXPECT_LT(Stopped.Tally().Elapsed, 1s);  // on the fake clock: the hour was not waited out
}

TEST(RecorderRun, AFailingOutputEndsTheRun) {
  const std::string Device = FullDevicePath();
  if (Device.empty()) GTEST_SKIP() << "no device here fails its writes as a full disk";
  TRun Run({1});
  EXPECT_EQ(Run.Record(Plan(0, 10ms), Device), reWriteFailed);
  EXPECT_EQ(Run.Recording.Writer().ErrorText(), Device + ": cannot write: " + DiskFullReason());
  EXPECT_EQ(Run.Recording.Writer().RowsWritten(), 0u);
}

}  // namespace
