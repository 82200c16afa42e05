// One recorder row of all 128 channels, beside the window's readout of the same scan
// (ReadoutBench.cpp): a row should cost at most 1.5 times the readout.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "BoardReadings.h"
#include "RowFormat.h"
#include "ScanReadout.h"

namespace {

void RowBenchmark(benchmark::State& State, TRowFormat Format) {
  std::vector<int> Channels(ChannelCount);
  std::iota(Channels.begin(), Channels.end(), 0);
  const TRowFormatter Formatter(Format, std::move(Channels), false);
  const std::array<double, ChannelCount> Readings = BoardReadings();
  const TWrittenChannels Written = BoardWritten();
  const auto CompletedAt =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'123));
  std::string Row;
  uint64_t Index = 0;
  for (auto _ : State) {
    Row.clear();
    Formatter.AppendRow(Row, Index++, CompletedAt, Readings, Written);
    benchmark::DoNotOptimize(Row.data());
  }
}

void BM_CsvRow128(benchmark::State& State) { RowBenchmark(State, rfCsv); }
BENCHMARK(BM_CsvRow128);

void BM_JsonRow128(benchmark::State& State) { RowBenchmark(State, rfJsonLines); }
BENCHMARK(BM_JsonRow128);

}  // namespace
