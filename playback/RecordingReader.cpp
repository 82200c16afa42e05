#include "RecordingReader.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "EventLog.h"
#include "PathText.h"
#include "RecordingMeta.h"
#include "RecordingParser.h"
#include "RecordingSource.h"
#include "RowPass.h"
#include "ScanReadout.h"
#include "Sidecar.h"

namespace {

class TReader {
 public:
  TReader(TOpenedRecording& Opened, const TReadOptions& Options)
      : FOpened(Opened), FOptions(Options) {
    FProgress.Stage = TReadProgress::psReading;
    FProgress.BytesTotal = Opened.Source->Size();
  }

  TRecordingContents Read() {
    FResult.Format = FOpened.Format;
    FResult.Note = FOpened.Note;
    if (!ReadRows()) return Finished();
    const std::string& Name = FOpened.Name;
    const auto Place = [&](uint64_t Line) { return Name + ":" + std::to_string(Line) + ": "; };
    if (const std::optional<TParseFault>& Fault = FPassed.Fault) {
      if (FRows == 0) {
        FResult.Error = Place(Fault->Line) + Fault->What;
        return Finished();
      }
      AddNote(FResult.Note, Place(Fault->Line) + Fault->What + ScansBefore(FRows));
    }
    if (!FPassed.HeaderRead) {
      FResult.Error = Place(1) + "no header line: the file holds only blanks";
      return Finished();
    }
    if (FRows == 0) {
      FResult.Error = Place(1) + "a header and no scans";
      return Finished();
    }
    if (FCapLine != 0)
      AddNote(FResult.Note, Place(FCapLine) + "the scans from this line on are left out: at most " +
                                std::to_string(FOptions.MaxReadings) + " readings are read (" +
                                std::to_string(FMaxRows) + " scans of " +
                                std::to_string(FResult.Columns.size()) + " columns)");
    // The history was sized from a guess: it holds the scans read, no more.
    FHistory->Resize(static_cast<std::size_t>(FRows));
    FResult.History = std::move(FHistory);
    return Finished();
  }

 private:
  bool Failed(const std::string& Error) {
    FResult.Error = Error;
    return false;
  }

  // Scans the file may hold, guessed from its first piece's lines (those that are not empty)
  // and the file's size: a file read whole in that piece has at most as many as its lines but
  // the header, a longer one about as many as lines of that length fill it, and a little more.
  uint64_t GuessedScans() const {
    const uint64_t HeaderLines = FOpened.Format == rfCsv ? 1 : 0;
    const uint64_t Size = FOpened.Source->Size();
    const TRowPassResult& First = FPass->SoFar();
    if (Size <= First.FirstBytes)
      return First.FirstLines > HeaderLines ? First.FirstLines - HeaderLines : 1;
    const uint64_t Lines = std::max<uint64_t>(First.FirstLines, 1);
    if (Size == UINT64_MAX) return Lines * 16 + 1024;  // a pipe: grown as it comes
    const uint64_t Guess = Size / std::max<uint64_t>(First.FirstBytes / Lines, 1);
    return Guess + Guess / 32 + 256;
  }

  // The history is full before the file's end: room for what the bytes still to come hold at
  // the length of the rows so far, and a little more, or half as much again from a pipe.
  uint64_t GrownScans() const {
    const uint64_t Size = FOpened.Source->Size();
    uint64_t More = FRows / 2;
    if (Size != UINT64_MAX) {
      const uint64_t Begun = FPass->BytesBegun();
      const uint64_t Left = Size > Begun ? Size - Begun : 0;
      const uint64_t Guess = Left / std::max<uint64_t>(Begun / FRows, 1);
      More = std::max(Guess + Guess / 32 + 256, FRows / 16 + 1);
    }
    return std::min(FRows + More, FMaxRows);
  }

  bool Row(const TRecordingRow& Row) {
    if (!FHistory) {
      if (FResult.Columns.empty())
        FResult.Columns = PlaybackColumns(FPass->Columns(), FOpened.Sidecar, FOpened.SidecarName,
                                          FResult.SidecarUsed, FResult.Note);
      const std::size_t Columns = FResult.Columns.size();
      FMaxRows = std::max<uint64_t>(1, FOptions.MaxReadings / Columns);
      FHistory = std::make_unique<TScanHistory>(
          static_cast<int>(Columns), static_cast<std::size_t>(std::min(GuessedScans(), FMaxRows)));
    }
    if (FRows == FHistory->Capacity()) {
      if (FRows == FMaxRows) {
        FCapLine = Row.Line;
        return false;
      }
      FHistory->Resize(static_cast<std::size_t>(GrownScans()));
    }
    // The file's values are in their units, each with its own flag: only an empty field is
    // unwritten, 42 is a value like any other.
    const bool Break = FRows > 0 && Row.Scan != FLastScan + 1;
    FHistory->Append(Row.UtcMs * 1000, Row.UtcMs, Row.Values.first(FResult.Columns.size()),
                     Row.Unwritten.first(FResult.Columns.size()), Break);
    FLastScan = Row.Scan;
    ++FRows;
    return true;
  }

  // One pass: each piece of the file is parsed as it comes, straight into the history.
  bool ReadRows() {
    TRowPass Pass(FOpened, FOptions, [this](const TRecordingRow& Parsed) { return Row(Parsed); });
    FPass = &Pass;
    FPassed = Pass.Run();
    FPass = nullptr;
    FResult.Cancelled = FPassed.Cancelled;
    if (!FPassed.Error.empty()) return Failed(FPassed.Error);
    return !FPassed.Cancelled;
  }

  TRecordingContents Finished() {
    if (FResult.Cancelled || !FResult.Error.empty()) {
      FResult.History.reset();
      if (FResult.Cancelled) FResult.Error.clear();
    }
    return std::move(FResult);
  }

  TOpenedRecording& FOpened;
  const TReadOptions& FOptions;
  TReadProgress FProgress;
  TRecordingContents FResult;
  TRowPass* FPass = nullptr;  // while it runs
  TRowPassResult FPassed;
  std::unique_ptr<TScanHistory> FHistory;
  uint64_t FRows = 0;
  uint64_t FMaxRows = 0;
  uint64_t FCapLine = 0;
  uint64_t FLastScan = 0;
};

TRecordingContents ReadOpened(TOpenedRecording& Opened, bool OpenedWell, const std::string& Error,
                              const TReadOptions& Options) {
  if (!OpenedWell) {
    TRecordingContents Result;
    Result.Error = Error;
    return Result;
  }
  return TReader(Opened, Options).Read();
}

// The event log the sidecar names, beside the recording. A log that is not there leaves the
// recording without events, as one made before event logs.
void ReadEvents(const std::string& Path, const TOpenedRecording& Opened,
                TRecordingContents& Contents) {
  if (!Opened.Sidecar) return;
  std::string Name, Error;
  if (!ReadMetaEvents(*Opened.Sidecar, Name, Error) || Name.empty()) return;
  // Only a file of its own name beside the recording, as the recorders write it: a sidecar
  // naming a path elsewhere (a folder, "..", another disk or host) or a device is not followed.
  const std::filesystem::path Named = PathFromText(Name);
  if (Named.has_root_name() || Named.has_root_directory() || Named != Named.filename() ||
      Named == "." || Named == "..") {
    AddNote(Contents.Note,
            "the sidecar names an event log that is not a file beside the "
            "recording; the recording is shown without events");
    return;
  }
  const std::filesystem::path File = PathFromText(Path).parent_path() / Named;
  std::error_code Code;
  if (!std::filesystem::exists(File, Code)) return;
  constexpr std::uintmax_t MaxEventLogBytes = 256u << 20;
  if (!std::filesystem::is_regular_file(File, Code) ||
      std::filesystem::file_size(File, Code) > MaxEventLogBytes || Code) {
    AddNote(Contents.Note, PathText(File) +
                               ": not a regular file of at most 256 MB; the recording is "
                               "shown without events");
    return;
  }
  TEventLogContents Log = ReadEventLog(PathText(File));
  if (!Log.Note.empty()) AddNote(Contents.Note, Log.Note);
  if (!Log.Error.empty())
    AddNote(Contents.Note,
            Log.Error + (Log.Events.empty() ? std::string("; the recording is shown without events")
                         : Log.Events.size() == 1 ? std::string("; the event before it is shown")
                                                  : "; the " + std::to_string(Log.Events.size()) +
                                                        " events before it are shown"));
  Contents.Events = std::move(Log.Events);
}

}  // namespace

TRecordingContents ReadRecording(const std::string& Path, const TReadOptions& Options) {
  TOpenedRecording Opened;
  std::string Error;
  const bool OpenedWell = OpenRecordingFile(Path, Opened, Error);
  TRecordingContents Contents = ReadOpened(Opened, OpenedWell, Error, Options);
  if (Contents.History) ReadEvents(Path, Opened, Contents);
  return Contents;
}

TRecordingContents ReadRecordingBytes(std::string_view Bytes, const std::string& Name,
                                      const std::optional<std::string>& Sidecar,
                                      const TReadOptions& Options) {
  TOpenedRecording Opened;
  std::string Error;
  const bool OpenedWell = OpenRecordingBytes(Bytes, Name, Sidecar, Opened, Error);
  return ReadOpened(Opened, OpenedWell, Error, Options);
}
