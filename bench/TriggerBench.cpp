// The trigger's cost per scan while armed: a condition on every one of the 128 channels, each in
// a scaled unit, evaluated and the scan kept in a 10 s pre-trigger ring at 10 ms. Compared with
// one readout of 128 channels (BM_ReadScan128), it should cost at most 0.05 of it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BoardReadings.h"
#include "TriggerSink.h"

namespace {

void BM_Trigger128(benchmark::State& State) {
  TChannelTable Table;
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Table.Set(Channel, {"", "kPa", 25.0, 101.325, std::nullopt, std::nullopt, true});
  // Levels the readings never reach: nothing fires, so no file is ever opened.
  std::string Text;
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Text += (Channel ? " or ch" : "ch") + std::to_string(Channel) +
            (Channel % 2 ? " > 1e6" : " < -1e6");
  TTriggerPlan Plan;
  std::string Error;
  if (!ParseCondition(Text, Table, Plan.Trigger, Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  Plan.Pre = std::chrono::seconds(10);
  Plan.Interval = std::chrono::milliseconds(10);
  Plan.Post = std::chrono::seconds(1);
  TTriggerOutput Output;
  Output.Path = "never-written.csv";
  TTriggerSink Sink(std::move(Plan), TRowFormatter(rfCsv, {0}, false), Output, nullptr);
  TScanFrame Frame;
  Frame.Ok = true;
  Frame.Readings = BoardReadings();
  Frame.Written = BoardWritten();
  for (auto _ : State) {
    ++Frame.Index;
    Frame.Completed += std::chrono::milliseconds(10);
    Sink.Scan(Frame);
    benchmark::ClobberMemory();
  }
  if (!Sink.Files().empty()) State.SkipWithError("a trigger fired");
}
BENCHMARK(BM_Trigger128);

}  // namespace
