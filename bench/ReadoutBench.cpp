// One scan readout of all channels against printf's "%.15g" of the same readings: the
// readout (captions and positions) should cost no more than formatting the bare numbers.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "ScanReadout.h"

namespace {

// Readings as a board delivers them: a 16-bit converter's steps on 0..2 V and -10..10 V,
// plus a couple of channels left unwritten.
std::array<double, ChannelCount> BoardReadings() {
  std::array<double, ChannelCount> Readings{};
  for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel) {
    const double Step = static_cast<double>((Channel * 40503u + 12345u) % 65536u);
    Readings[Channel] = Channel < 8 ? Step * (2.0 / 65536.0) : -10.0 + Step * (20.0 / 65536.0);
  }
  Readings[77] = ScanSentinel;
  return Readings;
}

class TReplayLibrary final : public TStubDeviceLibrary {
 public:
  explicit TReplayLibrary(const std::array<double, ChannelCount>& Readings)
      : FReadings(Readings) {}

  uint32_t ADC_GetFastITScanV(uint32_t, double* Readings) override {
    for (std::size_t Channel = 0; Channel < FReadings.size(); ++Channel)
      Readings[Channel] = FReadings[Channel];
    return 0;
  }

 private:
  std::array<double, ChannelCount> FReadings;
};

void BM_ReadScan128(benchmark::State& State) {
  TReplayLibrary Library(BoardReadings());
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
