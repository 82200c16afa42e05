#include "RecordingStatistics.h"

#include <algorithm>
#include <cmath>

#include "RecordingParser.h"
#include "RecordingSource.h"
#include "RunningStats.h"
#include "ScanReadout.h"
#include "Sidecar.h"

namespace {

// TRunningStats takes ScanSentinel for an unwritten reading, but in a file that number is a
// reading like any other (42 kPa): those are counted apart and joined in at the end.
class TColumnFigures {
 public:
  void Add(double Value, bool Unwritten) {
    if (Unwritten) {
      FStats.Add(ScanSentinel);
      return;
    }
    if (Value == ScanSentinel) {
      ++FSentinels;
      FLastIsSentinel = true;
      return;
    }
    if (std::isfinite(Value)) FLastIsSentinel = false;
    FStats.Add(Value);
  }

  TStatsFigures Figures() const {
    TStatsFigures Figures = FStats.Figures();
    if (FSentinels == 0) return Figures;
    // Chan's combination with a series of FSentinels readings of ScanSentinel.
    const auto Count = static_cast<double>(FStats.Count());
    const auto Added = static_cast<double>(FSentinels);
    const double Total = Count + Added;
    double Squares = 0;
    if (FStats.Count() == 0) {
      Figures.Mean = Figures.Min = Figures.Max = ScanSentinel;
    } else {
      const double Delta = ScanSentinel - FStats.Mean();
      Figures.Mean = FStats.Mean() + Delta * Added / Total;
      Squares = FStats.PopulationVariance() * Count + Delta * Delta * Count * Added / Total;
      Figures.Min = std::min(Figures.Min, ScanSentinel);
      Figures.Max = std::max(Figures.Max, ScanSentinel);
    }
    Figures.Count = FStats.Count() + FSentinels;
    Figures.PopulationStdDev = std::sqrt(Squares / Total);
    Figures.SampleStdDev =
        Figures.Count < 2 ? TStatsFigures::Undefined : std::sqrt(Squares / (Total - 1));
    if (FLastIsSentinel) Figures.Last = ScanSentinel;
    return Figures;
  }

 private:
  TRunningStats FStats;
  uint64_t FSentinels = 0;
  bool FLastIsSentinel = false;
};

TRecordingFigures Figures(TOpenedRecording& Opened, const TReadOptions& Options) {
  TRecordingFigures Result;
  Result.Format = Opened.Format;
  Result.Note = Opened.Note;
  std::vector<TColumnFigures> Columns;
  TRecordingParser Parser(Opened.Format, [&](const TRecordingRow& Row) {
    if (Columns.empty()) {
      Result.Columns = PlaybackColumns(Parser.Columns(), Opened.Sidecar, Opened.SidecarName,
                                       Result.SidecarUsed, Result.Note);
      Columns.resize(Result.Columns.size());
    }
    for (std::size_t Column = 0; Column < Columns.size(); ++Column)
      Columns[Column].Add(Row.Values[Column], Row.Unwritten[Column] != 0);
    ++Result.Scans;
    return true;
  });

  TReadProgress Progress;
  Progress.Stage = TReadProgress::psReading;
  Progress.BytesTotal = Opened.Source->Size();
  const auto Report = [&] {
    Progress.Lines = Parser.Lines();
    Result.Cancelled = Options.Progress && !Options.Progress(Progress);
    return !Result.Cancelled;
  };
  std::string Error;
  if (!Opened.Source->Rewind(Error)) {
    Result.Error = Error;
    return Result;
  }
  if (!Report()) return Result;
  while (true) {
    std::string_view Chunk;
    if (!Opened.Source->Next(Chunk, Error)) {
      Result.Error = Error;
      return Result;
    }
    if (Chunk.empty()) break;
    const bool Going = Parser.Feed(Chunk);
    Progress.BytesDone += Chunk.size();
    if (!Report()) return Result;
    if (!Going) break;
  }
  Parser.Finish();

  const auto Place = [&](uint64_t Line) { return Opened.Name + ":" + std::to_string(Line) + ": "; };
  if (const std::optional<TParseFault>& Fault = Parser.Fault()) {
    if (Result.Scans == 0) {
      Result.Error = Place(Fault->Line) + Fault->What;
      return Result;
    }
    AddNote(Result.Note, Place(Fault->Line) + Fault->What + ScansBefore(Result.Scans));
  } else if (!Parser.HeaderRead()) {
    Result.Error = Place(1) + "no header line: the file holds only blanks";
    return Result;
  } else if (Result.Scans == 0) {
    Result.Error = Place(1) + "a header and no scans";
    return Result;
  }
  for (std::size_t Column = 0; Column < Columns.size(); ++Column) {
    const TPlaybackColumn& Described = Result.Columns[Column];
    Result.Rows.push_back(
        {Described.Channel, Described.Name, Described.Setup.Unit, Columns[Column].Figures()});
  }
  return Result;
}

TRecordingFigures FiguresOf(TOpenedRecording& Opened, bool OpenedWell, const std::string& Error,
                            const TReadOptions& Options) {
  if (!OpenedWell) {
    TRecordingFigures Result;
    Result.Error = Error;
    return Result;
  }
  return Figures(Opened, Options);
}

}  // namespace

TRecordingFigures RecordingStatistics(const std::string& Path, const TReadOptions& Options) {
  TOpenedRecording Opened;
  std::string Error;
  const bool OpenedWell = OpenRecordingFile(Path, Opened, Error);
  return FiguresOf(Opened, OpenedWell, Error, Options);
}

TRecordingFigures RecordingStatisticsBytes(std::string_view Bytes, const std::string& Name,
                                           const std::optional<std::string>& Sidecar,
                                           const TReadOptions& Options) {
  TOpenedRecording Opened;
  std::string Error;
  const bool OpenedWell = OpenRecordingBytes(Bytes, Name, Sidecar, Opened, Error);
  return FiguresOf(Opened, OpenedWell, Error, Options);
}
