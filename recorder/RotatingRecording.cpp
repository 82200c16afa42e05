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
    if (Number.empty() || Code != std::errc() || End != Number.data() + Number.size() ||
        Count == 0 || Count > UINT64_MAX / Unit.Bytes)
      return false;
    Bytes = Count * Unit.Bytes;
    return true;
  }
  return false;
}

// The first time the file begun at Start does not take: the next multiple of a period that
// divides a day (days begin at multiples of it since the epoch), or Start + the period.
TUtc FileEnd(TUtc Start, microseconds Period) {
  const microseconds Since = std::chrono::duration_cast<microseconds>(Start.time_since_epoch());
  if (std::chrono::hours(24) % Period == microseconds(0))
    return TUtc(std::chrono::duration_cast<TUtc::duration>((Since / Period + 1) * Period));
  return Start + std::chrono::duration_cast<TUtc::duration>(Period);
}

}  // namespace

bool ParseRotation(std::string_view Text, TRotation& Rotation, std::string& Error) {
  TRotation Result;
  for (std::size_t Start = 0; Start <= Text.size();) {
    const std::size_t Comma = std::min(Text.find(',', Start), Text.size());
    const std::string_view Item = Text.substr(Start, Comma - Start);
    Start = Comma + 1;
    uint64_t Bytes = 0;
    std::string DurationError;
    microseconds Age{0};
    if (!Result.MaxBytes && ParseSize(Item, Bytes)) {
      Result.MaxBytes = Bytes;
    } else if (!Result.MaxAge && ParseDuration(Item, false, Age, DurationError)) {
      Result.MaxAge = Age;
    } else {
      Error = "\"" + std::string(Text) +
              "\" is not a size (100KB, 100MB, 1GB), an age (15min, 1h) or one of each";
      return false;
    }
  }
  Rotation.MaxBytes = Result.MaxBytes;
  Rotation.MaxAge = Result.MaxAge;
  return true;
}

std::string RotatedPath(const std::string& Path, TUtc Utc) {
  const auto Ms = std::chrono::floor<std::chrono::milliseconds>(Utc);
  const auto Day = std::chrono::floor<std::chrono::days>(Ms);
  const std::chrono::year_month_day Date(Day);
  const std::chrono::hh_mm_ss Time(Ms - Day);
  char Stamp[32];
  std::snprintf(Stamp, sizeof Stamp, "%04d%02u%02uT%02d%02d%02d.%03dZ",
                static_cast<int>(Date.year()), static_cast<unsigned>(Date.month()),
                static_cast<unsigned>(Date.day()), static_cast<int>(Time.hours().count()),
                static_cast<int>(Time.minutes().count()), static_cast<int>(Time.seconds().count()),
                static_cast<int>(Time.subseconds().count()));
  // Cut as text, so the folder part stays exactly as given on every system.
#ifdef _WIN32
  const std::size_t Folder = Path.find_last_of("/\\");
#else
  const std::size_t Folder = Path.rfind('/');
#endif
  const std::size_t NameStart = Folder == std::string::npos ? 0 : Folder + 1;
  std::size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos || Dot <= NameStart) Dot = Path.size();  // ".name" has none
  return Path.substr(0, Dot) + "-" + Stamp + Path.substr(Dot);
}

TRotatingRecordingSink::TRotatingRecordingSink(TRowFormatter Formatter, std::string Path,
                                               TRotation Rotation, TMetaFor MetaFor,
                                               TEventSink* Events)
    : FFormatter(std::move(Formatter)),
      FPath(std::move(Path)),
      FRotation(Rotation),
      FMetaFor(std::move(MetaFor)),
      FEvents(Events) {}

TRotatingRecordingSink::~TRotatingRecordingSink() { Close(); }

bool TRotatingRecordingSink::Start(TUtc Utc) {
  FLastUtc = Utc;
  return Open(Utc, 0);
}

bool TRotatingRecordingSink::Open(TUtc Utc, uint64_t Scan) {
  // A name taken (two files begun in one millisecond, or a file of an earlier run) moves the
  // start on to the next free millisecond, so the names still sort in the files' order.
  std::string Name = RotatedPath(FPath, Utc);
  while (TSystemFile::Exists(Name)) {
    Utc = std::chrono::floor<std::chrono::milliseconds>(Utc) + std::chrono::milliseconds(1);
    Name = RotatedPath(FPath, Utc);
  }
  // The sidecar first: a file never has rows its description does not cover.
  if (!WriteMeta(Name, FMetaFor(Utc), FError)) return false;
  auto File = std::make_unique<TRecordingSink>(FFormatter);
  auto Output = std::make_unique<TOutputFile>();
  if (Output->Open(Name, omCreateNew, FFormatter.Header(), FFormatter.FileStart(),
                   TOutputFile::TClock::now()) != orNone) {
    FError = Output->ErrorText();
    return false;
  }
  File->Start(std::move(Output), nullptr);
  if (FKeepWaiting) File->Writer().SetWaitForRoom(FKeepWaiting);
  File->Begin(FFirstIndex);
  FFile = std::move(File);
  FFiles.push_back(Name);
  FFileBytes = FFormatter.Header().size();
  if (FRotation.MaxAge) FFileEnds = FileEnd(Utc, *FRotation.MaxAge);
  Raise(TEventKind::RecordingNewFile, Utc, Scan, "recording to " + Name);
  RemoveBeyondLimit(Utc, Scan);
  return true;
}

bool TRotatingRecordingSink::Close() {
  if (!FFile) return FError.empty();
  FFile->End();
  FRowsWrittenBefore += FFile->Writer().RowsWritten();
  const bool Complete = FFile->Completed();
  if (!Complete && FError.empty()) FError = FFile->Writer().ErrorText();
  FFile.reset();
  return Complete;
}

void TRotatingRecordingSink::RemoveBeyondLimit(TUtc Utc, uint64_t Scan) {
  if (FRotation.MaxFiles == 0) return;
  while (FFiles.size() - FFirstKept > FRotation.MaxFiles) {
    const std::string& Oldest = FFiles[FFirstKept++];
    std::error_code Error;
    std::filesystem::remove(PathFromText(Oldest), Error);
    std::error_code MetaError;
    std::filesystem::remove(PathFromText(MetaPathFor(Oldest)), MetaError);
    Raise(TEventKind::FileRemoved, Utc, Scan,
          Error ? "cannot remove " + Oldest + ": " + Error.message() : "removed " + Oldest);
  }
}

void TRotatingRecordingSink::Raise(TEventKind Kind, TUtc Utc, uint64_t Scan, std::string Text) {
  if (!FEvents) return;
  TEvent Event;
  Event.Utc = Utc;
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  FEvents->Event(Event);
}

void TRotatingRecordingSink::Begin(uint64_t NextIndex) {
  FFirstIndex = NextIndex;
  if (FFile) FFile->Begin(NextIndex);
}

void TRotatingRecordingSink::Scan(const TScanFrame& Frame) {
  if (!FFile || !Frame.Ok || Failed()) return;
  const bool Full = FRotation.MaxBytes && FFileBytes >= *FRotation.MaxBytes;
  const bool Old = FRotation.MaxAge && Frame.CompletedUtc >= FFileEnds;
  if ((Full || Old) && FFile->RowsQueued() > 0) {
    // The file is complete and synced before the next one takes this scan's row; a file that
    // could not be completed or begun ends the recording, this scan unwritten.
    if (!Close() || !Open(Frame.CompletedUtc, Frame.Index)) return;
  }
  const uint64_t Rows = FFile->RowsQueued();
  const uint64_t Bytes = FFile->BytesQueued();
  FFile->Scan(Frame);
  FFileBytes += FFile->BytesQueued() - Bytes;
  FRowsQueued += FFile->RowsQueued() - Rows;
  FLastUtc = Frame.CompletedUtc;
  FLastIndex = Frame.Index;
}

void TRotatingRecordingSink::End() {
  if (FEnded) return;
  FEnded = true;
  FCompleted = Close();
  if (!FCompleted)
    Raise(TEventKind::RecordingStopped, FLastUtc, FLastIndex, "recording ended: " + FError);
}

bool TRotatingRecordingSink::Failed() const {
  return !FError.empty() || (FFile && FFile->Failed());
}

std::string TRotatingRecordingSink::ErrorText() const {
  if (!FError.empty() || !FFile) return FError;
  return FFile->Writer().ErrorText();
}

uint64_t TRotatingRecordingSink::RowsWritten() const {
  return FRowsWrittenBefore + (FFile ? FFile->Writer().RowsWritten() : 0);
}
