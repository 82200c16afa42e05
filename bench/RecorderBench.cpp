// One recorder row of all 128 channels, beside the window's readout of the same scan
// (ReadoutBench.cpp): a row should cost at most 1.5 times the readout.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "RowFormat.h"
#include "ScanReadout.h"

namespace {

// The readout benchmark's readings: a 16-bit converter's steps on 0..2 V and -10..10 V, and
// one channel left unwritten.
std::array<double, ChannelCount> BoardReadings() {
  std::array<double, ChannelCount> Readings{};
  for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel) {
    const double Step = static_cast<double>((Channel * 40503u + 12345u) % 65536u);
    Readings[Channel] = Channel < 8 ? Step * (2.0 / 65536.0) : -10.0 + Step * (20.0 / 65536.0);
  }
  Readings[77] = ScanSentinel;
  return Readings;
}

void RowBenchmark(benchmark::State& State, TRowFormat Format) {
  std::vector<int> Channels(ChannelCount);
  std::iota(Channels.begin(), Channels.end(), 0);
  const TRowFormatter Formatter(Format, std::move(Channels), false);
  const std::array<double, ChannelCount> Readings = BoardReadings();
  const auto CompletedAt =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'123));
  std::string Row;
  uint64_t Index = 0;
  for (auto _ : State) {
    Row.clear();
    Formatter.AppendRow(Row, Index++, CompletedAt, Readings);
    benchmark::DoNotOptimize(Row.data());
  }
}

void BM_CsvRow128(benchmark::State& State) { RowBenchmark(State, rfCsv); }
BENCHMARK(BM_CsvRow128);

void BM_JsonRow128(benchmark::State& State) { RowBenchmark(State, rfJsonLines); }
BENCHMARK(BM_JsonRow128);

}  // namespace
