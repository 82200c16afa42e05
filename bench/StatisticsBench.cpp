// One update of every channel's running figures from a scan, beside the window's readout of
// the same scan (ReadoutBench.cpp): the figures are kept for every scan the window makes, so
// an update should cost at most a tenth of a readout.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "BoardReadings.h"
#include "ChannelStatistics.h"

namespace {

void BM_StatisticsUpdate128(benchmark::State& State) {
  // Successive scans differ by a converter step or a few, as a board's do.
  std::array<TScanFrame, 16> Frames;
  for (std::size_t Index = 0; Index < Frames.size(); ++Index) {
    Frames[Index].Ok = true;
    Frames[Index].Readings = BoardReadings();
    Frames[Index].Written = BoardWritten();
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
      if (Frames[Index].Written.Test(static_cast<int>(Channel)))
        Frames[Index].Readings[Channel] += static_cast<double>((Index * 7 + Channel) % 5) / 65536.0;
  }
  TChannelStatistics Statistics;
  std::size_t Next = 0;
  for (auto _ : State) {
    Statistics.Scan(Frames[Next]);
    Next = (Next + 1) % Frames.size();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(Statistics.Channel(0).Mean());
}
BENCHMARK(BM_StatisticsUpdate128);

}  // namespace
