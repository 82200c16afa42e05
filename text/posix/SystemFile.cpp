/*
 * Puts the file operations on a POSIX descriptor. Open and OpenStandardOutput set the handle and
 * its flags together, the reading, writing and sizing calls use that handle, and Close resets it
 * to -1. When one of these calls fails, Failed keeps errno for Error(). Reads carry their own
 * offset, while writes go to the descriptor's position, or to the file's end after faAppend.
 */
#include "SystemFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int Descriptor(std::intptr_t Handle) { return static_cast<int>(Handle); }

}  // namespace

TSystemFile::TSystemFile()
    : FHandle(-1), FOpen(false), FOwned(false), FRegular(false), FAppend(false), FError(0) {}

TSystemFile::~TSystemFile() { Close(); }

bool TSystemFile::Exists(const std::string& Path) {
  struct stat Status {};
  return ::stat(Path.c_str(), &Status) == 0;
}

bool TSystemFile::NotRegular(const std::string& Path) {
  // stat opens nothing: a FIFO is not waited on.
  struct stat Status {};
  return ::stat(Path.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode);
}

bool TSystemFile::Rename(const std::string& From, const std::string& To, int& Error) {
  if (::rename(From.c_str(), To.c_str()) != 0) {
    Error = errno;
    return false;
  }
  // The new name is an entry of the folder: synced there, it survives a crash. A folder that
  // cannot be opened or synced still has the file renamed.
  const std::size_t Slash = To.find_last_of('/');
  // The folder to sync: "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".".
  const std::string Folder = Slash == std::string::npos ? "."
                             : Slash == 0               ? "/"
                                                        : To.substr(0, Slash);
  const int Opened = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Opened >= 0) {
    while (::fsync(Opened) != 0 && errno == EINTR) {
    }
    ::close(Opened);
  }
  return true;
}

void TSystemFile::Remove(const std::string& Path) { ::unlink(Path.c_str()); }

// Call it straight after the failing call, before another one can change errno. It returns false
// so that callers can return its result.
bool TSystemFile::Failed() {
  FError = errno;
  return false;
}

bool TSystemFile::Open(const std::string& Path, TFileAccess Access) {
  // One object holds one file: the earlier one is closed even when this open then fails.
  Close();
  int Flags = O_CLOEXEC;
  switch (Access) {
    case faRead:
      Flags |= O_RDONLY | O_NONBLOCK;  // a FIFO must not hold up a check
      break;
    case faCreateNew:
      Flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case faReplace:
      Flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case faAppend:
      Flags |= O_RDWR | O_CREAT | O_APPEND;
      break;
  }
  // 0666 applies only to a file created here, and the umask narrows it.
  const int Opened = ::open(Path.c_str(), Flags, 0666);
  if (Opened < 0) return Failed();
  // Asked of the descriptor, not the path, so the answer is about the file that was opened even if
  // the name has moved since.
  struct stat Status {};
  if (::fstat(Opened, &Status) != 0) {
    // errno is kept before close can overwrite it. FHandle does not hold the descriptor yet, so it
    // has to be closed here.
    Failed();
    ::close(Opened);
    return false;
  }
  FHandle = Opened;
  FOpen = true;
  FOwned = true;
  FRegular = S_ISREG(Status.st_mode);
  FAppend = Access == faAppend;
  return true;
}

void TSystemFile::OpenStandardOutput() {
  Close();
  FHandle = STDOUT_FILENO;
  FOpen = true;
  FOwned = false;
  struct stat Status {};
  // A failed fstat counts as not regular and is not reported.
  FRegular = ::fstat(STDOUT_FILENO, &Status) == 0 && S_ISREG(Status.st_mode);
  FAppend = false;
}

void TSystemFile::Close() {
  // Standard output is not owned, so it stays open while the state is reset. FError is left alone,
  // so Error() still answers after Close.
  if (FOpen && FOwned) ::close(Descriptor(FHandle));
  FHandle = -1;
  FOpen = false;
  FOwned = false;
  FRegular = false;
  FAppend = false;
}

bool TSystemFile::Regular() const { return FRegular; }

bool TSystemFile::Size(std::uint64_t& Bytes) {
  struct stat Status {};
  if (::fstat(Descriptor(FHandle), &Status) != 0) return Failed();
  Bytes = static_cast<std::uint64_t>(Status.st_size);
  return true;
}

bool TSystemFile::Position(std::uint64_t& Offset) {
  const off_t Result = ::lseek(Descriptor(FHandle), 0, SEEK_CUR);
  if (Result < 0) return Failed();
  Offset = static_cast<std::uint64_t>(Result);
  return true;
}

bool TSystemFile::ReadAt(char* Bytes, std::size_t Count, std::uint64_t Offset, std::size_t& Got) {
  Got = 0;
  while (Got < Count) {
    // pread leaves the descriptor's position where it was, so reads do not disturb where writes
    // go.
    const ssize_t Result =
        ::pread(Descriptor(FHandle), Bytes + Got, Count - Got, static_cast<off_t>(Offset + Got));
    if (Result < 0 && errno == EINTR) continue;
    if (Result < 0) return Failed();
    // Zero is the end of the file: the call succeeds with Got below Count.
    if (Result == 0) break;
    Got += static_cast<std::size_t>(Result);
  }
  return true;
}

bool TSystemFile::Write(const char* Bytes, std::size_t Count, std::size_t& Done) {
  Done = 0;
  while (Done < Count) {
    const ssize_t Result = ::write(Descriptor(FHandle), Bytes + Done, Count - Done);
    if (Result < 0 && errno == EINTR) continue;
    if (Result < 0) return Failed();
    // write may take only a part: of 10 bytes with 4 taken, the next round sends the other 6 from
    // Bytes + 4.
    Done += static_cast<std::size_t>(Result);
  }
  return true;
}

bool TSystemFile::Truncate(std::uint64_t Size) {
  while (::ftruncate(Descriptor(FHandle), static_cast<off_t>(Size)) != 0)
    if (errno != EINTR) return Failed();
  return true;
}

bool TSystemFile::Sync() {
  while (::fdatasync(Descriptor(FHandle)) != 0)
    if (errno != EINTR) return Failed();
  return true;
}

int TSystemFile::Error() const { return FError; }

std::string SystemErrorText(int Error) { return std::strerror(Error); }

bool ErrorMeansExists(int Error) { return Error == EEXIST; }

bool ErrorMeansReaderGone(int Error) { return Error == EPIPE; }
