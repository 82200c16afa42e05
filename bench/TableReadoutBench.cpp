// The window's readout of one scan of 128 channels with the channel table: every channel named,
// in a unit, scaled and with limits, beside the same readout with the default table (plain
// volts). The full table should cost at most 1.2 times the default one.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "BoardReadings.h"
#include "ChannelReadout.h"

namespace {

void Readout(benchmark::State& State, const TChannelTable& Table) {
  const std::array<double, ChannelCount> Readings = BoardReadings();
  const TWrittenChannels Written = BoardWritten();
  std::array<TChannelReadout, ChannelCount> Rows{};
  for (auto _ : State) {
    for (int Channel = 0; Channel < ChannelCount; ++Channel) {
      TLimitState Limit = lsNone;
      const auto Index = static_cast<std::size_t>(Channel);
      TableReadoutOf(Table, Channel, Readings[Index], Written.Test(Channel), ".", Rows[Index],
                     Limit);
      benchmark::DoNotOptimize(Limit);
    }
    benchmark::DoNotOptimize(Rows);
  }
}

void BM_TableReadoutDefault128(benchmark::State& State) { Readout(State, TChannelTable()); }
BENCHMARK(BM_TableReadoutDefault128);

void BM_TableReadoutFull128(benchmark::State& State) {
  TChannelTable Table;
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Table.Set(Channel,
              {"Sensor " + std::to_string(Channel), "kPa", 25.0, 101.325, -150.0, 250.0, true});
  Readout(State, Table);
}
BENCHMARK(BM_TableReadoutFull128);

}  // namespace
