/*
 * Cuts a recording into files by size, rows or age, and parses the text that sets those limits.
 * Scan checks the limits before it hands a row on, and when one is reached it closes the current
 * file and opens the next. FError holds the first failure and ends the recording for good. A
 * closed file stays in FFile with its log open until the next one replaces it, so events in
 * between still have a log; FLogMutex guards that replacement and the log.
 */
#include "RotatingRecording.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ArgumentValues.h"
#include "PathText.h"
#include "SystemFile.h"

namespace {

using TUtc = std::chrono::system_clock::time_point;
using std::chrono::microseconds;

// Units are decimal and case-sensitive: "100KB" gives 100 * 1000 = 100000. Bytes is set only on
// success.
bool ParseSize(std::string_view Text, uint64_t& Bytes) {
  struct TUnit {
    std::string_view Suffix;
    uint64_t Bytes;
  };
  static constexpr TUnit Units[] = {{"KB", 1'000}, {"MB", 1'000'000}, {"GB", 1'000'000'000}};
  for (const TUnit& Unit : Units) {
    if (!Text.ends_with(Unit.Suffix)) continue;
    const std::string_view Number = Text.substr(0, Text.size() - Unit.Suffix.size());
    uint64_t Count = 0;
    const auto [End, Code] = std::from_chars(Number.data(), Number.data() + Number.size(), Count);
    // The End test refuses "1.5MB", where parsing stops at the dot; the division keeps the product
    // from overflowing, so GB takes at most 18446744073.
    if (Number.empty() || Code != std::errc() || End != Number.data() + Number.size() ||
        Count == 0 || Count > UINT64_MAX / Unit.Bytes)
      return false;
    Bytes = Count * Unit.Bytes;
    return true;
  }
  return false;
}

// Rows may be changed even when this fails ("0rows" stores 0), so pass a variable that is not
// kept.
bool ParseRows(std::string_view Text, uint64_t& Rows) {
  constexpr std::string_view Suffix = "rows";
  if (!Text.ends_with(Suffix)) return false;
  const std::string_view Number = Text.substr(0, Text.size() - Suffix.size());
  const auto [End, Code] = std::from_chars(Number.data(), Number.data() + Number.size(), Rows);
  return !Number.empty() && Code == std::errc() && End == Number.data() + Number.size() && Rows > 0;
}

// The first time the file begun at Start does not take: the next multiple of a period that
// divides a day (days begin at multiples of it since the epoch), or Start + the period.
TUtc FileEnd(TUtc Start, microseconds Period) {
  const microseconds Since = std::chrono::duration_cast<microseconds>(Start.time_since_epoch());
  // With 15 minutes, a start at 10:07 ends at 10:15, and one at exactly 10:15 ends at 10:30. 7
  // minutes do not divide a day, so 10:07 gives 10:14. Period must not be zero.
  if (std::chrono::hours(24) % Period == microseconds(0))
    return TUtc(std::chrono::duration_cast<TUtc::duration>((Since / Period + 1) * Period));
  return Start + std::chrono::duration_cast<TUtc::duration>(Period);
}

}  // namespace

bool ParseRotation(std::string_view Text, TRotation& Rotation, std::string& Error) {
  TRotation Result;
  // The <= lets an empty text or a trailing comma yield an empty item, which goes to the parsers
  // instead of being skipped.
  for (std::size_t Start = 0; Start <= Text.size();) {
    const std::size_t Comma = std::min(Text.find(',', Start), Text.size());
    const std::string_view Item = Text.substr(Start, Comma - Start);
    Start = Comma + 1;
    uint64_t Bytes = 0;
    uint64_t Rows = 0;
    std::string DurationError;
    microseconds Age{0};
    // A kind already set is not tried again, so in "100MB,1GB" the second size falls through to
    // the error.
    if (!Result.MaxBytes && ParseSize(Item, Bytes)) {
      Result.MaxBytes = Bytes;
    } else if (!Result.MaxRows && ParseRows(Item, Rows)) {
      Result.MaxRows = Rows;
    } else if (!Result.MaxAge && ParseDuration(Item, false, Age, DurationError)) {
      Result.MaxAge = Age;
    } else {
      Error = "\"" + std::string(Text) +
              "\" is not a size (100KB, 100MB, 1GB), an age (15min, 1h), a count of rows "
              "(50000rows) or one of each";
      return false;
    }
  }
  // Copied field by field, and only once every item has parsed: a bad text changes nothing, and
  // MaxFiles is left as the caller set it.
  Rotation.MaxBytes = Result.MaxBytes;
  Rotation.MaxRows = Result.MaxRows;
  Rotation.MaxAge = Result.MaxAge;
  return true;
}

TRotatingRecordingSink::TRotatingRecordingSink(TRowFormatter Formatter, std::string Path,
                                               TRotation Rotation, TMetaFor MetaFor,
                                               TEventSink* Events)
    : FFormatter(std::move(Formatter)),
      FPath(std::move(Path)),
      FRotation(Rotation),
      FMetaFor(std::move(MetaFor)),
      FEvents(Events) {}

TRotatingRecordingSink::~TRotatingRecordingSink() {
  Close();
  CloseLog();
}

bool TRotatingRecordingSink::Start(TUtc Utc) {
  FLastUtc = Utc;
  return Open(Utc, 0);
}

// When the new file cannot be opened, FFile still holds the closed one, whose log can then take
// the event that End raises.
bool TRotatingRecordingSink::Open(TUtc Utc, uint64_t Scan) {
  auto File = std::make_unique<TStampedFile>();
  if (!File->Open(FPath, Utc, false, FFormatter, FMetaFor, FError)) return false;
  if (FKeepWaiting) File->Rows().Writer().SetWaitForRoom(FKeepWaiting);
  // The first index of the whole recording, so row numbers run on from file to file.
  File->Rows().Begin(FFirstIndex);
  {
    const std::lock_guard Lock(FLogMutex);
    // FLogMutex is held already and is not recursive, hence not CloseLog. This also clears
    // FClosed, so Scan takes rows again.
    CloseLogLocked();  // the last file's log took the events up to this one
    FFile = std::move(File);
  }
  FFiles.push_back(FFile->Name());
  // The header counts towards MaxBytes.
  FFileBytes = FFormatter.Header().size();
  FFileRows = 0;
  if (FRotation.MaxAge) FFileEnds = FileEnd(FFile->Started(), *FRotation.MaxAge);
  Raise(TEventKind::RecordingNewFile, Utc, Scan, "recording to " + FFile->Name());
  RemoveBeyondLimit(Utc, Scan);
  return true;
}

// May be called repeatedly: a second call returns the stored result and adds no rows twice.
bool TRotatingRecordingSink::Close() {
  if (!FFile || !FFile->Open()) return FError.empty();
  if (FClosed) return FClosedComplete;
  FClosed = true;
  FClosedComplete = FFile->EndRows();
  FRowsWrittenBefore += FFile->Rows().Writer().RowsWritten();
  if (!FClosedComplete && FError.empty()) FError = FFile->Rows().Writer().ErrorText();
  return FClosedComplete;
}

void TRotatingRecordingSink::CloseLog() {
  const std::lock_guard Lock(FLogMutex);
  CloseLogLocked();
}

// The caller holds FLogMutex. The file's lost events and first log error are saved before the file
// is dropped.
void TRotatingRecordingSink::CloseLogLocked() {
  if (!FFile) return;
  FFile->CloseLog();
  FEventsLostBefore += FFile->EventsLost();
  if (FEventLogError.empty()) FEventLogError = FFile->LogError();
  FFile.reset();
  FClosed = false;
}

void TRotatingRecordingSink::RemoveBeyondLimit(TUtc Utc, uint64_t Scan) {
  if (FRotation.MaxFiles == 0) return;
  // With MaxFiles 3, the fourth file removes FFiles[0] and leaves 4 - 1 = 3. FFirstKept advances
  // even when removal fails, so that file is not tried again and the loop ends.
  while (FFiles.size() - FFirstKept > FRotation.MaxFiles) {
    const std::string& Oldest = FFiles[FFirstKept++];
    std::string Error;
    Raise(TEventKind::FileRemoved, Utc, Scan,
          RemoveRecordingFile(Oldest, Error) ? "removed " + Oldest
                                             : "cannot remove " + Oldest + ": " + Error);
  }
}

void TRotatingRecordingSink::Raise(TEventKind Kind, TUtc Utc, uint64_t Scan, std::string Text) {
  TEvent Event;
  Event.Utc = Utc;
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  {
    const std::lock_guard Lock(FLogMutex);
    if (FFile) FFile->Event(Event);
  }
  // Called outside the lock, so a sink that calls back into Event or EventsLost does not deadlock.
  if (FEvents) FEvents->Event(Event);
}

void TRotatingRecordingSink::Event(const TEvent& Event) {
  const std::lock_guard Lock(FLogMutex);
  if (FFile) FFile->Event(Event);
}

void TRotatingRecordingSink::Begin(uint64_t NextIndex) {
  FFirstIndex = NextIndex;
  if (FFile && !FClosed) FFile->Rows().Begin(NextIndex);
}

void TRotatingRecordingSink::Scan(const TScanFrame& Frame) {
  if (!FFile || FClosed || !Frame.Ok || Failed()) return;
  // Tested before the row is added, so a file can pass MaxBytes by part of its last row. With
  // MaxRows 3, the fourth row opens the next file.
  const bool Full = (FRotation.MaxBytes && FFileBytes >= *FRotation.MaxBytes) ||
                    (FRotation.MaxRows && FFileRows >= *FRotation.MaxRows);
  const bool Old = FRotation.MaxAge && Frame.CompletedUtc >= FFileEnds;
  // Without the row test, a header as long as MaxBytes would start a new file at each scan and
  // leave empty ones behind.
  if ((Full || Old) && FFileRows > 0) {
    // The file is complete and synced before the next one takes this scan's row; a file that
    // could not be completed or begun ends the recording, this scan unwritten.
    if (!Close() || !Open(Frame.CompletedUtc, Frame.Index)) return;
  }
  TRecordingSink& File = FFile->Rows();
  const uint64_t Rows = File.RowsQueued();
  const uint64_t Bytes = File.BytesQueued();
  File.Scan(Frame);
  // Counted as differences, so a refused row adds nothing.
  FFileBytes += File.BytesQueued() - Bytes;
  FFileRows += File.RowsQueued() - Rows;
  FRowsQueued += File.RowsQueued() - Rows;
  FLastUtc = Frame.CompletedUtc;
  FLastIndex = Frame.Index;
}

void TRotatingRecordingSink::End() {
  if (FEnded) return;
  FEnded = true;
  // Both parts are needed: if the next file could not be opened, Close still reports the previous
  // one as complete, and only FError tells of the failure.
  FCompleted = Close() && FError.empty();
  if (!FCompleted)
    Raise(TEventKind::RecordingStopped, FLastUtc, FLastIndex, "recording ended: " + FError);
}

bool TRotatingRecordingSink::Failed() const {
  // A closed file is not asked, since Close has already moved its error to FError.
  return !FError.empty() || (FFile && !FClosed && FFile->Rows().Failed());
}

std::string TRotatingRecordingSink::ErrorText() const {
  if (!FError.empty() || !FFile || FClosed) return FError;
  return FFile->Rows().Writer().ErrorText();
}

uint64_t TRotatingRecordingSink::RowsWritten() const {
  // Once closed, the file's rows are in FRowsWrittenBefore; the FClosed test keeps them from
  // counting twice.
  return FRowsWrittenBefore + (FFile && !FClosed ? FFile->Rows().Writer().RowsWritten() : 0);
}

uint64_t TRotatingRecordingSink::EventsLost() const {
  const std::lock_guard Lock(FLogMutex);
  return FEventsLostBefore + (FFile ? FFile->EventsLost() : 0);
}

std::string TRotatingRecordingSink::EventLogError() const {
  const std::lock_guard Lock(FLogMutex);
  if (!FEventLogError.empty() || !FFile) return FEventLogError;
  return FFile->LogError();
}
