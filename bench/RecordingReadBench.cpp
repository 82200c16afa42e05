// A recording opened back into the window's history beside `quillonscan-cli stats` on the same
// file: the history should cost at most half as much again as the figures (scripts/bench.sh),
// since both read the text once and only what is done with each row differs.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "RecordingReader.h"
#include "RecordingStatistics.h"

namespace {

constexpr int BenchRows = 1'000'000;
constexpr int BenchColumns = 8;

// As `quillonscan-cli scan -c 0-7 --raw` writes it: converter steps near a volt or so, a scan a
// millisecond.
std::string MakeRecording() {
  const std::filesystem::path Path =
      std::filesystem::temp_directory_path() / "qscan-read-bench.csv";
  std::ofstream Out(Path, std::ios::binary);
  std::string Text = "scan,time";
  for (int Column = 0; Column < BenchColumns; ++Column) Text += ",ch" + std::to_string(Column);
  Text += '\n';
  uint32_t Noise = 12345;
  char Buffer[32];
  for (int Row = 0; Row < BenchRows; ++Row) {
    const int Ms = Row % 1000, Second = Row / 1000 % 60, Minute = Row / 60000 % 60;
    std::snprintf(Buffer, sizeof Buffer, "2027-01-02T06:%02d:%02d.%03dZ", Minute, Second, Ms);
    Text += std::to_string(Row) + "," + Buffer;
    for (int Column = 0; Column < BenchColumns; ++Column) {
      Noise = Noise * 1664525u + 1013904223u;
      const double Value = (20000 + Column * 3000 + static_cast<int>(Noise >> 20)) / 16384.0;
      Text += ',';
      Text.append(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
    }
    Text += '\n';
    if (Text.size() > (1 << 20)) {
      Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
      Text.clear();
    }
  }
  Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  return Path.string();
}

const std::string& Recording() {
  static const std::string Path = MakeRecording();
  static const struct TRemove {
    ~TRemove() {
      std::error_code Code;
      std::filesystem::remove(Path, Code);
    }
  } Remove;
  return Path;
}

void SetBytes(benchmark::State& State) {
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(Recording())));
}

void BM_RecordingOpen(benchmark::State& State) {
  const std::string& Path = Recording();
  for (auto _ : State) {
    const TRecordingContents Contents = ReadRecording(Path);
    if (!Contents.History || Contents.History->Size() != BenchRows)
      State.SkipWithError("the recording did not read whole");
    benchmark::DoNotOptimize(Contents.History.get());
  }
  SetBytes(State);
}
BENCHMARK(BM_RecordingOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordingStats(benchmark::State& State) {
  const std::string& Path = Recording();
  for (auto _ : State) {
    const TRecordingFigures Figures = RecordingStatistics(Path);
    if (Figures.Scans != BenchRows) State.SkipWithError("the recording did not read whole");
    benchmark::DoNotOptimize(Figures.Rows.data());
  }
  SetBytes(State);
}
BENCHMARK(BM_RecordingStats)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
