#include "RecordingStatistics.h"

#include <algorithm>
#include <cmath>

#include "RecordingParser.h"
#include "RecordingSource.h"
#include "RowPass.h"
#include "RunningStats.h"
#include "Sidecar.h"

namespace {

// In a file every number is a value (42 kPa too): only an empty field is unwritten.
class TColumnFigures {
 public:
  void Add(double Value, bool Unwritten) { FStats.Add(Value, !Unwritten); }
  TStatsFigures Figures() const { return FStats.Figures(); }

 private:
  TRunningStats FStats;
};

TRecordingFigures Figures(TOpenedRecording& Opened, const TReadOptions& Options) {
  TRecordingFigures Result;
  Result.Format = Opened.Format;
  Result.Note = Opened.Note;
  std::vector<TColumnFigures> Columns;
  TRowPass* Pass = nullptr;
  TRowPass Reading(Opened, Options, [&](const TRecordingRow& Row) {
    if (Columns.empty()) {
      Result.Columns = PlaybackColumns(Pass->Columns(), Opened.Sidecar, Opened.SidecarName,
                                       Result.SidecarUsed, Result.Note);
      Columns.resize(Result.Columns.size());
    }
    for (std::size_t Column = 0; Column < Columns.size(); ++Column)
      Columns[Column].Add(Row.Values[Column], Row.Unwritten[Column] != 0);
    ++Result.Scans;
    return true;
  });
  Pass = &Reading;
  const TRowPassResult Passed = Reading.Run();
  Result.Cancelled = Passed.Cancelled;
  if (Passed.Cancelled) return Result;
  if (!Passed.Error.empty()) {
    Result.Error = Passed.Error;
    return Result;
  }

  const auto Place = [&](uint64_t Line) { return Opened.Name + ":" + std::to_string(Line) + ": "; };
  if (const std::optional<TParseFault>& Fault = Passed.Fault) {
    if (Result.Scans == 0) {
      Result.Error = Place(Fault->Line) + Fault->What;
      return Result;
    }
    AddNote(Result.Note, Place(Fault->Line) + Fault->What + ScansBefore(Result.Scans));
  } else if (!Passed.HeaderRead) {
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
