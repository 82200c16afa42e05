// One scan's alarms weighed for every channel, beside the readout of the same scan
// (ReadoutBench.cpp): alarms are weighed on every scan, so they should cost at most a
// twentieth of a readout. Every channel has both limits, a scale, a deadband and a delay; a
// quarter of them stand beyond their high limit, raised during the warm-up and active since.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "Alarms.h"
#include "BoardReadings.h"

namespace {

class TNoEvents final : public TEventSink {
 public:
  void Event(const TEvent&) override { ++Count; }
  int Count = 0;
};

void BM_Alarms128(benchmark::State& State) {
  TChannelTable Table;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    TChannelSetup Setup;
    Setup.Name = "Inlet " + std::to_string(Channel);
    Setup.Unit = "kPa";
    Setup.Scale = 25;
    Setup.Offset = 100;
    Setup.Low = -400;
    Setup.High = Channel % 4 == 0 ? -300 : 400;
    Table.Set(Channel, Setup);
    Table.SetAlarm(Channel, {1, 2, Channel % 2 == 0});
  }
  // Successive scans differ by a converter step or a few, as a board's do.
  std::array<TScanFrame, 16> Frames;
  for (std::size_t Index = 0; Index < Frames.size(); ++Index) {
    Frames[Index].Index = Index;
    Frames[Index].Ok = true;
    Frames[Index].Readings = BoardReadings();
    Frames[Index].Written = BoardWritten();
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
      if (Frames[Index].Written.Test(static_cast<int>(Channel)))
        Frames[Index].Readings[Channel] += static_cast<double>((Index * 7 + Channel) % 5) / 65536.0;
  }
  TNoEvents Events;
  TAlarms Alarms(Table, Events);
  for (const TScanFrame& Frame : Frames) Alarms.Scan(Frame);  // the raises happen here
  const int Warmed = Events.Count;
  std::size_t Next = 0;
  for (auto _ : State) {
    Alarms.Scan(Frames[Next]);
    Next = (Next + 1) % Frames.size();
    benchmark::ClobberMemory();
  }
  if (Events.Count != Warmed) State.SkipWithError("a state changed once warmed");
  State.counters["active"] = static_cast<double>(Alarms.List().size());
}
BENCHMARK(BM_Alarms128);

}  // namespace
