// The live history beside the window's readout of the same scan (ReadoutBench.cpp): every scan
// the window makes is appended to a full ring of ten minutes, so an append should cost at most a
// tenth of a readout; and one channel's envelope over the whole ring, as the chart asks for it
// at every repaint.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BoardReadings.h"
#include "ScanHistory.h"

namespace {

constexpr int64_t IntervalUs = 10'000;  // 100 scans a second

// Successive scans differ by a converter step or a few, as a board's do.
std::array<std::array<double, ChannelCount>, 16> Scans() {
  std::array<std::array<double, ChannelCount>, 16> Scans;
  for (std::size_t Index = 0; Index < Scans.size(); ++Index) {
    Scans[Index] = BoardReadings();
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
      if (BoardWritten().Test(static_cast<int>(Channel)))
        Scans[Index][Channel] += static_cast<double>((Index * 7 + Channel) % 5) / 65536.0;
  }
  return Scans;
}

// A full live history; returns the time of the next scan.
int64_t Fill(TScanHistory& History, const std::array<std::array<double, ChannelCount>, 16>& From) {
  int64_t TimeUs = 0;
  for (std::size_t Scan = 0; Scan < History.Capacity(); ++Scan, TimeUs += IntervalUs)
    History.Append(TimeUs, TimeUs / 1000, From[Scan % From.size()], BoardWritten());
  return TimeUs;
}

void BM_HistoryAppend(benchmark::State& State) {
  const auto Readings = Scans();
  const TWrittenChannels Written = BoardWritten();
  TScanHistory History(TScanHistory::LiveChannels, TScanHistory::LiveScans);
  int64_t TimeUs = Fill(History, Readings);
  std::size_t Next = 0;
  for (auto _ : State) {
    History.Append(TimeUs, TimeUs / 1000, Readings[Next], Written);
    TimeUs += IntervalUs;
    Next = (Next + 1) % Readings.size();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(History.Reading(History.EndScan() - 1, 0));
}
BENCHMARK(BM_HistoryAppend);

void BM_HistoryEnvelope(benchmark::State& State) {
  const auto Readings = Scans();
  TScanHistory History(TScanHistory::LiveChannels, TScanHistory::LiveScans);
  const int64_t To = Fill(History, Readings);
  std::vector<TEnvelopeColumn> Columns(800);
  for (auto _ : State) {
    History.Envelope(5, 0, To, static_cast<int>(Columns.size()), Columns);
    benchmark::DoNotOptimize(Columns.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HistoryEnvelope);

}  // namespace
