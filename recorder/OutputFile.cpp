#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Rows wait in memory up to this much before going to the system.
constexpr std::size_t BufferLimit = 64 * 1024;
constexpr auto SyncPeriod = std::chrono::seconds(1);

std::string SystemReason(int Error) { return std::strerror(Error); }

// Reads up to Count bytes at Offset; fewer only at the end of the file.
bool ReadAt(int Descriptor, char* Bytes, std::size_t Count, off_t Offset, std::size_t& Got) {
  Got = 0;
  while (Got < Count) {
    const ssize_t Result =
        ::pread(Descriptor, Bytes + Got, Count - Got, Offset + static_cast<off_t>(Got));
    if (Result < 0 && errno == EINTR) continue;
    if (Result < 0) return false;
    if (Result == 0) break;
    Got += static_cast<std::size_t>(Result);
  }
  return true;
}

// What an append to the open regular file would break: a start that is not FileStart, or a
// last line without its LF.
TOutputRefusal CheckAppendTarget(int Descriptor, const std::string& Name,
                                 std::string_view FileStart, std::string& Error) {
  struct stat Status {};
  if (::fstat(Descriptor, &Status) != 0) {
    Error = Name + ": cannot read: " + SystemReason(errno);
    return orSystem;
  }
  if (!S_ISREG(Status.st_mode) || Status.st_size == 0) return orNone;
  std::string First(FileStart.size(), '\0');
  std::size_t Got = 0;
  char Last = '\0';
  std::size_t GotLast = 0;
  if (!ReadAt(Descriptor, First.data(), First.size(), 0, Got) ||
      !ReadAt(Descriptor, &Last, 1, Status.st_size - 1, GotLast)) {
    Error = Name + ": cannot read: " + SystemReason(errno);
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

}  // namespace

TOutputFile::TOutputFile()
    : FDescriptor(-1),
      FOwned(false),
      FRegular(false),
      FWritten(0),
      FFileSize(0),
      FFailed(false),
      FReaderGone(false) {}

TOutputFile::~TOutputFile() {
  if (FOwned && FDescriptor >= 0) ::close(FDescriptor);
}

TOutputRefusal TOutputFile::Check(const std::string& Path, TOutputMode Mode,
                                  std::string_view FileStart, std::string& Error) {
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) != 0) return orNone;  // Open creates it, or says why not
  if (Mode == omCreateNew) {
    Error = Path + " exists already";
    return orExists;
  }
  if (Mode != omAppend) return orNone;
  const int Descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Descriptor < 0) {
    Error = Path + ": cannot open: " + SystemReason(errno);
    return orSystem;
  }
  const TOutputRefusal Refusal = CheckAppendTarget(Descriptor, Path, FileStart, Error);
  ::close(Descriptor);
  return Refusal;
}

TOutputRefusal TOutputFile::Open(const std::string& Path, TOutputMode Mode, std::string_view Header,
                                 std::string_view FileStart, TClock::time_point Now) {
  FName = Path;
  int Flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (Mode == omCreateNew) Flags |= O_EXCL;
  if (Mode == omReplace) Flags |= O_TRUNC;
  if (Mode == omAppend) Flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC;  // reads the header
  const int Descriptor = ::open(Path.c_str(), Flags, 0666);
  if (Descriptor < 0) {
    const int Error = errno;
    FError =
        Error == EEXIST ? Path + " exists already" : Path + ": cannot open: " + SystemReason(Error);
    return Error == EEXIST ? orExists : orSystem;
  }
  struct stat Status {};
  if (::fstat(Descriptor, &Status) != 0) {
    FError = Path + ": cannot open: " + SystemReason(errno);
    ::close(Descriptor);
    return orSystem;
  }
  if (Mode == omAppend) {
    // Checked again on the file actually opened.
    const TOutputRefusal Refusal = CheckAppendTarget(Descriptor, Path, FileStart, FError);
    if (Refusal != orNone) {
      ::close(Descriptor);
      return Refusal;
    }
  }
  FDescriptor = Descriptor;
  FOwned = true;
  FRegular = S_ISREG(Status.st_mode);
  FFileSize = FRegular ? static_cast<std::size_t>(Status.st_size) : 0;
  if (!FRegular || FFileSize == 0) FBuffer.assign(Header);
  FLastSync = Now;
  return orNone;
}

void TOutputFile::OpenStandardOutput(std::string_view Header, TClock::time_point Now) {
  FName = "standard output";
  FDescriptor = STDOUT_FILENO;
  FOwned = false;
  struct stat Status {};
  FRegular = ::fstat(FDescriptor, &Status) == 0 && S_ISREG(Status.st_mode);
  // Redirected to a file, rows are cut back from where they start.
  const off_t Position = FRegular ? ::lseek(FDescriptor, 0, SEEK_CUR) : 0;
  FFileSize = Position > 0 ? static_cast<std::size_t>(Position) : 0;
  FBuffer.assign(Header);
  FLastSync = Now;
}

bool TOutputFile::Fail(const char* What, int Error) {
  FFailed = true;
  FReaderGone = Error == EPIPE && !FOwned;
  FError = FName + ": cannot " + What + ": " + SystemReason(Error);
  return false;
}

bool TOutputFile::Write(std::string_view Rows, TClock::time_point Now) {
  if (FFailed) return false;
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
  std::size_t Offset = 0;
  int Error = 0;
  while (Offset < FBuffer.size()) {
    const ssize_t Result = ::write(FDescriptor, FBuffer.data() + Offset, FBuffer.size() - Offset);
    if (Result < 0 && errno == EINTR) continue;
    if (Result < 0) {
      Error = errno;
      break;
    }
    Offset += static_cast<std::size_t>(Result);
  }
  if (Error == 0) {
    FWritten += Offset;
    FFileSize += Offset;
    FBuffer.clear();
    return true;
  }
  // Keep the whole rows that went out and cut off the part of a row that followed them.
  const std::size_t LastEnd = FBuffer.rfind('\n', Offset == 0 ? 0 : Offset - 1);
  const std::size_t Whole = Offset == 0 || LastEnd == std::string::npos ? 0 : LastEnd + 1;
  if (Whole < Offset && FRegular)
    while (::ftruncate(FDescriptor, static_cast<off_t>(FFileSize + Whole)) != 0 && errno == EINTR) {
    }
  FWritten += Whole;
  FFileSize += Whole;
  FBuffer.clear();
  return Fail("write", Error);
}

bool TOutputFile::Sync(TClock::time_point Now) {
  if (!Flush()) return false;
  if (FRegular)
    while (::fdatasync(FDescriptor) != 0)
      if (errno != EINTR) return Fail("sync", errno);
  FLastSync = Now;
  return true;
}

const std::string& TOutputFile::ErrorText() const { return FError; }

bool TOutputFile::ReaderGone() const { return FReaderGone; }

const std::string& TOutputFile::Name() const { return FName; }

std::size_t TOutputFile::Written() const { return FWritten; }
