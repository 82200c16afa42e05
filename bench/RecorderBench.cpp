// One recorder row of all 128 channels, beside the window's readout of the same scan
// (ReadoutBench.cpp): a row should cost at most 1.5 times the readout.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include <filesystem>
#include <memory>

#include "BoardReadings.h"
#include "RecordingSink.h"
#include "RotatingRecording.h"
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

// A whole row through a recording sink, as the session hands it over, into a file on its
// writer thread: a plain recording beside a rotating one that never reaches its size (the cost
// of the check) and one that starts a new file every megabyte (the cost of the files, spread
// over their rows). The scan waits when the disk falls behind, so all three stay comparable.
class TBenchFolder {
 public:
  TBenchFolder() : FPath(std::filesystem::temp_directory_path() / "qscan-bench-rotate") {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TBenchFolder() { std::filesystem::remove_all(FPath); }
  std::string File(const char* Name) const { return (FPath / Name).string(); }

 private:
  std::filesystem::path FPath;
};

TScanFrame BenchFrame() {
  TScanFrame Frame;
  Frame.Ok = true;
  Frame.Readings = BoardReadings();
  Frame.Written = BoardWritten();
  Frame.CompletedUtc =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1'765'000'000'123));
  return Frame;
}

TRowFormatter AllChannels() {
  std::vector<int> Channels(ChannelCount);
  std::iota(Channels.begin(), Channels.end(), 0);
  return TRowFormatter(rfCsv, std::move(Channels), false);
}

template <class TSink>
void SinkRows(benchmark::State& State, TSink& Sink) {
  TScanFrame Frame = BenchFrame();
  Sink.Begin(0);
  for (auto _ : State) {
    Sink.Scan(Frame);
    ++Frame.Index;
    Frame.CompletedUtc += std::chrono::milliseconds(1);
  }
  Sink.End();
  if (!Sink.Completed()) State.SkipWithError("the recording failed");
}

void BM_RecordingSinkRow128(benchmark::State& State) {
  TBenchFolder Folder;
  TRecordingSink Sink(AllChannels());
  if (!Sink.Start(Folder.File("plain.csv"), nullptr)) return State.SkipWithError("no file");
  Sink.Writer().SetWaitForRoom([] { return true; });
  SinkRows(State, Sink);
}
BENCHMARK(BM_RecordingSinkRow128)->Iterations(100'000);

void RotatingRows(benchmark::State& State, uint64_t Bytes) {
  TBenchFolder Folder;
  TRotation Rotation;
  Rotation.MaxBytes = Bytes;
  Rotation.MaxFiles = 4;
  TRotatingRecordingSink Sink(AllChannels(), Folder.File("run.csv"), Rotation,
                              [](std::chrono::system_clock::time_point Started) {
                                TRecordingMeta Meta;
                                Meta.Started = Started;
                                return Meta;
                              });
  if (!Sink.Start(std::chrono::system_clock::now())) return State.SkipWithError("no file");
  Sink.SetWaitForRoom([] { return true; });
  SinkRows(State, Sink);
}

void BM_RotatingSinkRow128(benchmark::State& State) { RotatingRows(State, 1'000'000'000'000); }
BENCHMARK(BM_RotatingSinkRow128)->Iterations(100'000);

void BM_RotatingSinkRow128Every1MB(benchmark::State& State) { RotatingRows(State, 1'000'000); }
BENCHMARK(BM_RotatingSinkRow128Every1MB)->Iterations(100'000);

}  // namespace
