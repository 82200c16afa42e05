#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "HistorySink.h"
#include "RunningStats.h"
#include "ScanReadout.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using std::chrono::system_clock;

const steady_clock::time_point Origin = steady_clock::time_point{} + 1h;
const system_clock::time_point Utc = system_clock::time_point{} + 1'700'000'000'123ms;

TScanFrame Frame(steady_clock::duration Since, bool Ok) {
  TScanFrame Frame;
  Frame.Completed = Origin + Since;
  Frame.CompletedUtc = Utc + std::chrono::duration_cast<system_clock::duration>(Since);
  Frame.Ok = Ok;
  for (size_t Channel = 0; Channel < Frame.Readings.size(); ++Channel)
    Frame.Readings[Channel] = 0.25 * static_cast<double>(Channel);
  if (Ok) Frame.Written = TWrittenChannels::All();
  // Unwritten by its bit alone; a failed frame's readings are left as they were.
  Frame.Written.Set(3, false);
  Frame.Readings[4] = std::numeric_limits<double>::infinity();
  Frame.Readings[5] = 42.0;  // written: the preset's number as a value
  if (!Ok) Frame.StatusText = "Error: the board did not answer";
  return Frame;
}

TEST(HistorySink, AppendsEveryFrameWithItsTimesAndAFailedOneAsGaps) {
  TScanHistory History(TScanHistory::LiveChannels, 100);
  THistorySink Sink(History, Origin);
  Sink.Begin(0);
  Sink.Scan(Frame(1500us + 999ns, true));
  Sink.Scan(Frame(11ms, false));
  Sink.Scan(Frame(21ms, true));
  Sink.End();
  // A run started again, or the sink attached once more, starts a new run in the chart.
  Sink.Begin(3);
  Sink.Scan(Frame(5s, true));

  ASSERT_EQ(History.EndScan(), 4u);
  EXPECT_EQ(History.TimeUs(0), 1500);
  EXPECT_EQ(History.TimeUs(1), 11'000);
  EXPECT_EQ(History.TimeUs(3), 5'000'000);
  EXPECT_EQ(History.UtcMs(0), 1'700'000'000'124);
  EXPECT_EQ(History.UtcMs(3), 1'700'000'005'123);
  const bool Breaks[] = {true, false, false, true};
  for (uint64_t Scan = 0; Scan < 4; ++Scan) EXPECT_EQ(History.BreakBefore(Scan), Breaks[Scan]);

  for (const uint64_t Scan : {0u, 2u, 3u}) {
    EXPECT_EQ(History.Reading(Scan, 127), 31.75f);
    EXPECT_TRUE(std::isnan(History.Reading(Scan, 3)));
    EXPECT_TRUE(std::isnan(History.Reading(Scan, 4)));
    EXPECT_EQ(History.Reading(Scan, 5), 42.0f);
    EXPECT_EQ(History.Reading(Scan, 6), 1.5f);
  }
  for (int Channel = 0; Channel < TScanHistory::LiveChannels; ++Channel)
    EXPECT_TRUE(std::isnan(History.Reading(1, Channel))) << Channel;
  // The failed scan's channels count as unwritten, beside the two scans about it.
  const TRunningStats Stats = History.Statistics(127, 0, 21'001);
  EXPECT_EQ(Stats.Count(), 2u);
  EXPECT_EQ(Stats.Unwritten(), 1u);
  EXPECT_EQ(Stats.NonFinite(), 0u);
  EXPECT_EQ(History.Statistics(3, 0, 21'001).Unwritten(), 3u);
  EXPECT_EQ(History.Statistics(5, 0, 21'001).Count(), 2u);
  EXPECT_EQ(History.Statistics(5, 0, 21'001).Mean(), 42.0);
}

TEST(HistorySink, TimesBeforeTheOriginKeepTheirOrder) {
  TScanHistory History(TScanHistory::LiveChannels, 4);
  THistorySink Sink(History, Origin);
  Sink.Scan(Frame(-1ns, true));
  Sink.Scan(Frame(0ns, true));
  EXPECT_EQ(History.TimeUs(0), -1);
  EXPECT_EQ(History.TimeUs(1), 0);
  EXPECT_TRUE(History.BreakBefore(0));  // its first frame, even without Begin
}

}  // namespace
