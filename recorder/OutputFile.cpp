#include "OutputFile.h"

#include <filesystem>
#include <system_error>

#include "PathText.h"

namespace {

// Rows wait in memory up to this much before going to the system.
constexpr std::size_t BufferLimit = 64 * 1024;
constexpr auto SyncPeriod = std::chrono::seconds(1);

// What an append to the open file would break: a start that is not FileStart, or a last line
// without its LF.
TOutputRefusal CheckAppendTarget(TSystemFile& File, const std::string& Name,
                                 std::string_view FileStart, std::string& Error) {
  std::uint64_t Size = 0;
  if (!File.Regular()) return orNone;
  if (!File.Size(Size)) {
    Error = Name + ": cannot read: " + SystemErrorText(File.Error());
    return orSystem;
  }
  if (Size == 0) return orNone;
  std::string First(FileStart.size(), '\0');
  std::size_t Got = 0;
  char Last = '\0';
  std::size_t GotLast = 0;
  if (!File.ReadAt(First.data(), First.size(), 0, Got) ||
      !File.ReadAt(&Last, 1, Size - 1, GotLast)) {
    Error = Name + ": cannot read: " + SystemErrorText(File.Error());
    return orSystem;
  }
  if (First.substr(0, Got) != FileStart) {
    Error = Name + " begins with another header than the rows to add (other channels or format)";
    return orHeaderDiffers;
  }
  if (GotLast != 1 || Last != '\n') {
    Error = Name + " ends with an incomplete line";
    return orIncompleteLine;
  }
  return orNone;
}

// A device or a pipe takes rows as they come and holds nothing to overwrite: it is written to
// whether or not replacing was asked. A folder is no such thing.
bool DeviceOrPipe(const std::string& Path) {
  if (!TSystemFile::NotRegular(Path)) return false;
  std::error_code Error;
  return !std::filesystem::is_directory(PathFromText(Path), Error);
}

}  // namespace

TOutputFile::TOutputFile()
    : FStandardOutput(false), FWritten(0), FFileSize(0), FFailed(false), FReaderGone(false) {}

TOutputFile::~TOutputFile() = default;

TOutputRefusal TOutputFile::Check(const std::string& Path, TOutputMode Mode,
                                  std::string_view FileStart, std::string& Error) {
  if (!TSystemFile::Exists(Path)) return orNone;  // Open creates it, or says why not
  if (Mode == omCreateNew) {
    if (DeviceOrPipe(Path)) return orNone;
    Error = Path + " exists already";
    return orExists;
  }
  if (Mode != omAppend) return orNone;
  TSystemFile File;
  if (!File.Open(Path, faRead)) {
    Error = Path + ": cannot open: " + SystemErrorText(File.Error());
    return orSystem;
  }
  return CheckAppendTarget(File, Path, FileStart, Error);
}

TOutputRefusal TOutputFile::Open(const std::string& Path, TOutputMode Mode, std::string_view Header,
                                 std::string_view FileStart, TClock::time_point Now) {
  FName = Path;
  const TFileAccess Access = Mode == omCreateNew ? (DeviceOrPipe(Path) ? faReplace : faCreateNew)
                             : Mode == omReplace ? faReplace
                                                 : faAppend;  // reads the header
  if (!FFile.Open(Path, Access)) {
    const int Error = FFile.Error();
    if (ErrorMeansExists(Error)) {
      FError = Path + " exists already";
      return orExists;
    }
    FError = Path + ": cannot open: " + SystemErrorText(Error);
    return orSystem;
  }
  std::uint64_t Size = 0;
  if (FFile.Regular() && !FFile.Size(Size)) {
    FError = Path + ": cannot open: " + SystemErrorText(FFile.Error());
    FFile.Close();
    return orSystem;
  }
  if (Mode == omAppend) {
    // Checked again on the file actually opened.
    const TOutputRefusal Refusal = CheckAppendTarget(FFile, Path, FileStart, FError);
    if (Refusal != orNone) {
      FFile.Close();
      return Refusal;
    }
  }
  FStandardOutput = false;
  FFileSize = static_cast<std::size_t>(Size);
  if (FFileSize == 0) FBuffer.assign(Header);
  FLastSync = Now;
  return orNone;
}

void TOutputFile::OpenStandardOutput(std::string_view Header, TClock::time_point Now) {
  FName = "standard output";
  FFile.OpenStandardOutput();
  FStandardOutput = true;
  // Redirected to a file, rows are cut back from where they start.
  std::uint64_t Position = 0;
  FFileSize = FFile.Regular() && FFile.Position(Position) ? static_cast<std::size_t>(Position) : 0;
  FBuffer.assign(Header);
  FLastSync = Now;
}

bool TOutputFile::Fail(const char* What, int Error) {
  FFailed = true;
  FReaderGone = FStandardOutput && ErrorMeansReaderGone(Error);
  FError = FName + ": cannot " + What + ": " + SystemErrorText(Error);
  return false;
}

bool TOutputFile::Write(std::string_view Rows, TClock::time_point Now) {
  if (FFailed) return false;
  if (FBuffer.empty() && Rows.size() >= BufferLimit) {
    // A batch of that size goes to the system as it is, with no copy through the buffer.
    if (!Hand(Rows)) return false;
    return Tick(Now);
  }
  FBuffer += Rows;
  if (FBuffer.size() >= BufferLimit && !Flush()) return false;
  return Tick(Now);
}

bool TOutputFile::Tick(TClock::time_point Now) {
  if (FFailed) return false;
  if (Now - FLastSync < SyncPeriod) return true;
  return Sync(Now);
}

bool TOutputFile::Flush() {
  if (FFailed) return false;
  const bool Handed = Hand(FBuffer);
  FBuffer.clear();
  return Handed;
}

bool TOutputFile::Hand(std::string_view Bytes) {
  std::size_t Offset = 0;
  if (FFile.Write(Bytes.data(), Bytes.size(), Offset)) {
    FWritten += Offset;
    FFileSize += Offset;
    return true;
  }
  const int Error = FFile.Error();
  // Keep the whole rows that went out and cut off the part of a row that followed them.
  const std::size_t LastEnd = Bytes.rfind('\n', Offset == 0 ? 0 : Offset - 1);
  const std::size_t Whole = Offset == 0 || LastEnd == std::string_view::npos ? 0 : LastEnd + 1;
  if (Whole < Offset && FFile.Regular()) FFile.Truncate(FFileSize + Whole);
  FWritten += Whole;
  FFileSize += Whole;
  return Fail("write", Error);
}

bool TOutputFile::Sync(TClock::time_point Now) {
  if (!Flush()) return false;
  if (FFile.Regular() && !FFile.Sync()) return Fail("sync", FFile.Error());
  FLastSync = Now;
  return true;
}

const std::string& TOutputFile::ErrorText() const { return FError; }

bool TOutputFile::ReaderGone() const { return FReaderGone; }

const std::string& TOutputFile::Name() const { return FName; }

std::size_t TOutputFile::Written() const { return FWritten; }
