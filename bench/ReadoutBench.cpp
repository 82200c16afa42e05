// One scan readout of all channels against printf's "%.15g" of the same readings: the
// readout (captions and positions) should cost no more than formatting the bare numbers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "BoardReadings.h"
#include "ScanReadout.h"

namespace {

class TReplayLibrary final : public TStubDeviceLibrary {
 public:
  // One channel left unwritten, as the board's readings have it.
  TReplayLibrary(const std::array<double, ChannelCount>& Readings, std::size_t Unwritten)
      : FReadings(Readings), FUnwritten(Unwritten) {}

  // The board leaves an unwritten channel's preset alone: what the call found there is put back.
  uint32_t ADC_GetFastITScanV(uint32_t, double* Readings) override {
    const double Preset = Readings[FUnwritten];
    std::copy(FReadings.begin(), FReadings.end(), Readings);
    Readings[FUnwritten] = Preset;
    return 0;
  }

 private:
  std::array<double, ChannelCount> FReadings;
  std::size_t FUnwritten = 0;
};

void BM_ReadScan128(benchmark::State& State) {
  TReplayLibrary Library(BoardReadings(), BoardUnwrittenChannel);
  TScanResult Result;
  for (auto _ : State) {
    ReadScan(Library, 0, ".", Result);
    benchmark::DoNotOptimize(Result);
  }
}
BENCHMARK(BM_ReadScan128);

void BM_SnprintfG15x128(benchmark::State& State) {
  const std::array<double, ChannelCount> Readings = BoardReadings();
  char Text[64];
  for (auto _ : State) {
    for (const double Reading : Readings) {
      std::snprintf(Text, sizeof Text, "%.15g", Reading);
      benchmark::DoNotOptimize(Text);
    }
  }
}
BENCHMARK(BM_SnprintfG15x128);

}  // namespace
