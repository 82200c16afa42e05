#include "RecordingReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "EventLog.h"
#include "PathText.h"
#include "RecordingMeta.h"
#include "RecordingParser.h"
#include "RecordingSource.h"
#include "ScanReadout.h"
#include "Sidecar.h"

namespace {

class TReader {
 public:
  TReader(TOpenedRecording& Opened, const TReadOptions& Options)
      : FOpened(Opened), FOptions(Options) {
    FProgress.BytesTotal = 2 * Opened.Source->Size();
  }

  TRecordingContents Read() {
    FResult.Format = FOpened.Format;
    FResult.Note = FOpened.Note;
    if (!CountLines() || !ReadRows()) return Finished();
    const TRecordingParser& Parser = *FParser;
    const std::string& Name = FOpened.Name;
    const auto Place = [&](uint64_t Line) { return Name + ":" + std::to_string(Line) + ": "; };
    if (const std::optional<TParseFault>& Fault = Parser.Fault()) {
      if (FRows == 0) {
        FResult.Error = Place(Fault->Line) + Fault->What;
        return Finished();
      }
      AddNote(FResult.Note, Place(Fault->Line) + Fault->What + ScansBefore(FRows));
    }
    if (!Parser.HeaderRead()) {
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
    // Fewer rows than lines counted (a line at fault, a quoted name over several lines): read
    // again into a history of the exact size, rather than hold a copy beside the first.
    if (FHistory->Capacity() != FRows) {
      FExactRows = FRows;
      if (!ReadRows()) return Finished();
    }
    FResult.History = std::move(FHistory);
    return Finished();
  }

 private:
  bool Report(TReadProgress::TStage Stage, uint64_t Lines) {
    FProgress.Stage = Stage;
    FProgress.Lines = Lines;
    if (FOptions.Progress && !FOptions.Progress(FProgress)) {
      FResult.Cancelled = true;
      return false;
    }
    return true;
  }

  bool Failed(const std::string& Error) {
    FResult.Error = Error;
    return false;
  }

  // The first pass: lines that end and are not empty, so the history can be made exactly as
  // large as the rows can be.
  bool CountLines() {
    TRecordingSource& Source = *FOpened.Source;
    std::string Error;
    if (!Source.Rewind(Error)) return Failed(Error);
    uint64_t Lines = 0;
    uint64_t LineStart = 0;  // offset of the current line's first byte
    uint64_t Offset = 0;
    char Before = '\n';  // the byte before the current piece
    if (!Report(TReadProgress::psCounting, 0)) return false;
    while (true) {
      std::string_view Chunk;
      if (!Source.Next(Chunk, Error)) return Failed(Error);
      if (Chunk.empty()) break;
      for (std::size_t At = 0; At < Chunk.size();) {
        const void* const Found = std::memchr(Chunk.data() + At, '\n', Chunk.size() - At);
        if (!Found) break;
        const auto End = static_cast<std::size_t>(static_cast<const char*>(Found) - Chunk.data());
        const uint64_t Length = Offset + End - LineStart;
        const char Last = End > 0 ? Chunk[End - 1] : Before;
        if (Length > 1 || (Length == 1 && Last != '\r')) ++FNonEmptyLines;
        ++Lines;
        At = End + 1;
        LineStart = Offset + At;
      }
      Offset += Chunk.size();
      Before = Chunk.back();
      FProgress.BytesDone += Chunk.size();
      if (!Report(TReadProgress::psCounting, Lines)) return false;
    }
    FFileBytes = Offset;
    FProgress.BytesTotal = 2 * Offset;
    return true;
  }

  bool Row(const TRecordingRow& Row) {
    if (!FHistory) {
      if (FResult.Columns.empty())
        FResult.Columns = PlaybackColumns(FParser->Columns(), FOpened.Sidecar, FOpened.SidecarName,
                                          FResult.SidecarUsed, FResult.Note);
      const std::size_t Columns = FResult.Columns.size();
      FMaxRows = std::max<uint64_t>(1, FOptions.MaxReadings / Columns);
      // A CSV header takes at least one of the lines counted.
      const uint64_t HeaderLines = FOpened.Format == rfCsv ? 1 : 0;
      const uint64_t Bound = FNonEmptyLines > HeaderLines ? FNonEmptyLines - HeaderLines : 1;
      const uint64_t Scans = FExactRows != 0 ? FExactRows : std::min(Bound, FMaxRows);
      FHistory = std::make_unique<TScanHistory>(static_cast<int>(Columns),
                                                static_cast<std::size_t>(Scans));
    }
    // Only what the first pass counted is read, so the history cannot overflow.
    if (FRows == FHistory->Capacity()) {
      if (FRows == FMaxRows && FExactRows == 0) FCapLine = Row.Line;
      return false;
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

  bool ReadRows() {
    TRecordingSource& Source = *FOpened.Source;
    std::string Error;
    if (!Source.Rewind(Error)) return Failed(Error);
    if (FExactRows != 0) {
      FProgress.BytesTotal += FFileBytes;
      FHistory.reset();
      FRows = 0;
    }
    FParser = std::make_unique<TRecordingParser>(
        FOpened.Format, [this](const TRecordingRow& Parsed) { return Row(Parsed); });
    uint64_t Offset = 0;
    while (Offset < FFileBytes) {
      std::string_view Chunk;
      if (!Source.Next(Chunk, Error)) return Failed(Error);
      if (Chunk.empty()) break;
      // The file may have grown since the count: what was counted is read.
      if (Chunk.size() > FFileBytes - Offset)
        Chunk = Chunk.substr(0, static_cast<std::size_t>(FFileBytes - Offset));
      Offset += Chunk.size();
      const bool Going = FParser->Feed(Chunk);
      FProgress.BytesDone += Chunk.size();
      if (!Report(TReadProgress::psReading, FParser->Lines())) return false;
      if (!Going) break;
    }
    FParser->Finish();
    return true;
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
  std::unique_ptr<TRecordingParser> FParser;
  std::unique_ptr<TScanHistory> FHistory;
  uint64_t FFileBytes = 0;
  uint64_t FNonEmptyLines = 0;
  uint64_t FRows = 0;
  uint64_t FMaxRows = 0;
  uint64_t FCapLine = 0;
  uint64_t FLastScan = 0;
  uint64_t FExactRows = 0;  // the third pass's, once known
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
