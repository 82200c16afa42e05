// One scan readout of all channels against printf's "%.15g" of the same readings: the
// readout (captions and positions) should cost no more than formatting the bare numbers.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "BoardReadings.h"
#include "ScanReadout.h"

namespace {

class TReplayLibrary final : public TStubDeviceLibrary {
 public:
  TReplayLibrary(const std::array<double, ChannelCount>& Readings, TWrittenChannels Written)
      : FReadings(Readings), FWritten(Written) {}

  // The board leaves an unwritten channel's preset alone.
  uint32_t ADC_GetFastITScanV(uint32_t, double* Readings) override {
    for (std::size_t Channel = 0; Channel < FReadings.size(); ++Channel)
      if (FWritten.Test(static_cast<int>(Channel))) Readings[Channel] = FReadings[Channel];
    return 0;
  }

 private:
  std::array<double, ChannelCount> FReadings;
  TWrittenChannels FWritten;
};

void BM_ReadScan128(benchmark::State& State) {
  TReplayLibrary Library(BoardReadings(), BoardWritten());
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
