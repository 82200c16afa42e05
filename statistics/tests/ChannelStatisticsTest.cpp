#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ChannelStatistics.h"

// Every allocation of the test binary is counted, so a test can show that updates make none.
namespace {
std::atomic<long> Allocations{0};
}  // namespace

void* operator new(std::size_t Size) {
  ++Allocations;
  if (void* Memory = std::malloc(Size == 0 ? 1 : Size)) return Memory;
  throw std::bad_alloc();
}
void operator delete(void* Memory) noexcept { std::free(Memory); }
void operator delete(void* Memory, std::size_t) noexcept { std::free(Memory); }

namespace {

TScanFrame OkFrame(double Base) {
  TScanFrame Frame;
  Frame.Ok = true;
  Frame.Written = TWrittenChannels::All();
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Frame.Readings[Channel] = Base + 0.01 * Channel;
  return Frame;
}

TEST(ChannelStatistics, EachSuccessfulScanAddsOneReadingPerChannel) {
  TChannelStatistics Statistics;
  Statistics.Begin(0);
  Statistics.Scan(OkFrame(-1.0));
  TScanFrame Failed = OkFrame(100.0);
  Failed.Ok = false;
  Failed.StatusText = "Error: the scan failed";
  Statistics.Scan(Failed);
  TScanFrame Third = OkFrame(3.0);
  Third.Readings[5] = 42.0;  // its bit clear: unwritten whatever it holds
  Third.Written.Set(5, false);
  Third.Readings[6] = std::nan("");
  Third.Readings[7] = 42.0;  // written: a value
  Statistics.Scan(Third);
  Statistics.End();

  EXPECT_EQ(Statistics.Scans(), 2u);
  EXPECT_EQ(Statistics.FailedScans(), 1u);
  // A failed scan's readings enter nowhere: channel 0 saw -1 and 3.
  const TRunningStats& First = Statistics.Channel(0);
  EXPECT_EQ(First.Count(), 2u);
  EXPECT_EQ(First.Min(), -1.0);
  EXPECT_EQ(First.Max(), 3.0);
  EXPECT_EQ(First.Mean(), 1.0);
  EXPECT_EQ(First.PopulationStdDev(), 2.0);
  const TRunningStats& LastChannel = Statistics.Channel(ChannelCount - 1);
  EXPECT_EQ(LastChannel.Count(), 2u);
  EXPECT_EQ(LastChannel.Last(), 3.0 + 0.01 * (ChannelCount - 1));
  EXPECT_EQ(Statistics.Channel(5).Count(), 1u);
  EXPECT_EQ(Statistics.Channel(5).Unwritten(), 1u);
  EXPECT_EQ(Statistics.Channel(6).Count(), 1u);
  EXPECT_EQ(Statistics.Channel(6).NonFinite(), 1u);
  EXPECT_EQ(Statistics.Channel(7).Count(), 2u);
  EXPECT_EQ(Statistics.Channel(7).Unwritten(), 0u);
  EXPECT_EQ(Statistics.Channel(7).Max(), 42.0);

  Statistics.Reset();
  EXPECT_EQ(Statistics.Scans(), 0u);
  EXPECT_EQ(Statistics.FailedScans(), 0u);
  for (int Channel : {0, 5, 6, ChannelCount - 1}) {
    EXPECT_EQ(Statistics.Channel(Channel).Count(), 0u);
    EXPECT_EQ(Statistics.Channel(Channel).Unwritten(), 0u);
    EXPECT_EQ(Statistics.Channel(Channel).NonFinite(), 0u);
  }
  Statistics.Scan(OkFrame(7.0));
  EXPECT_EQ(Statistics.Channel(0).Min(), 7.0);
}

TEST(ChannelStatistics, UpdatesAllocateNothing) {
  TChannelStatistics Statistics;
  TScanFrame Ok = OkFrame(0.5);
  TScanFrame Failed;
  Failed.StatusText = "Error: the scan failed";
  const long Before = Allocations.load();
  for (int Scan = 0; Scan < 1000; ++Scan) {
    Ok.Readings[Scan % ChannelCount] = Scan;
    Statistics.Scan(Scan % 10 == 0 ? Failed : Ok);
  }
  Statistics.Reset();
  EXPECT_EQ(Allocations.load() - Before, 0);
  // The count sees this test's own allocations, so it would see the statistics' too.
  const long Probe = Allocations.load();
  TChannelStatistics* volatile Made = new TChannelStatistics;
  delete Made;
  EXPECT_EQ(Allocations.load() - Probe, 1);
}

}  // namespace
