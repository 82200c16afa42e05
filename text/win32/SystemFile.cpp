/*
 * Puts the file operations on a Windows HANDLE, with UTF-8 paths converted to UTF-16 first. Open
 * and OpenStandardOutput set the handle and its flags together, the reading, writing and sizing
 * calls use them, and Close resets them. When one of these calls fails, Failed keeps
 * GetLastError() for Error(). Positioned reads move the file pointer here, which is why appending
 * seeks to the end before each write.
 */
#include "SystemFile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "WideText.h"

namespace {

// WriteFile and ReadFile take a 32-bit count.
constexpr std::size_t LargestCall = 1u << 30;

HANDLE Handle(std::intptr_t Value) { return reinterpret_cast<HANDLE>(Value); }

LARGE_INTEGER Large(std::uint64_t Value) {
  LARGE_INTEGER Result;
  Result.QuadPart = static_cast<LONGLONG>(Value);
  return Result;
}

}  // namespace

TSystemFile::TSystemFile()
    : FHandle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)),
      FOpen(false),
      FOwned(false),
      FRegular(false),
      FAppend(false),
      FError(0) {}

TSystemFile::~TSystemFile() { Close(); }

bool TSystemFile::Exists(const std::string& Path) {
  std::wstring Wide;
  // A path that is not valid UTF-8 counts as absent, and so does one whose attributes cannot be
  // read.
  return Utf8ToWide(Path, Wide) && GetFileAttributesW(Wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool TSystemFile::NotRegular(const std::string& Path) {
  std::wstring Wide;
  if (!Utf8ToWide(Path, Wide)) return false;
  const DWORD Attributes = GetFileAttributesW(Wide.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return true;
  // Opening a pipe would connect to it as a client: its name says what it is.
  std::wstring Lower = Wide;
  for (wchar_t& Char : Lower) Char = static_cast<wchar_t>(towlower(Char));
  // rfind from position 0 can match only at the start of the name. The name was lowered first, so
  // PIPE and pipe are treated alike.
  if (Lower.rfind(L"\\\\.\\pipe\\", 0) == 0 || Lower.rfind(L"\\\\?\\pipe\\", 0) == 0) return true;
  // Only the attributes: a file another program writes is still asked.
  const HANDLE Opened = CreateFileW(Wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // What cannot be opened, a missing file included, is answered with false.
  if (Opened == INVALID_HANDLE_VALUE) return false;
  // Folders were answered above, so this separates files on a disk from devices such as a console.
  const bool Disk = GetFileType(Opened) == FILE_TYPE_DISK;
  CloseHandle(Opened);
  return !Disk;
}

bool TSystemFile::Rename(const std::string& From, const std::string& To, int& Error) {
  std::wstring WideFrom, WideTo;
  if (!Utf8ToWide(From, WideFrom) || !Utf8ToWide(To, WideTo)) {
    // A path that does not convert never reaches the rename, so the error is a fixed code.
    Error = ERROR_INVALID_NAME;
    return false;
  }
  // Write-through: the call returns once the rename is on the disk.
  if (!MoveFileExW(WideFrom.c_str(), WideTo.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Error = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

void TSystemFile::Remove(const std::string& Path) {
  std::wstring Wide;
  if (Utf8ToWide(Path, Wide)) DeleteFileW(Wide.c_str());
}

// Call it straight after the failing call, before another one can change the last error. It
// returns false so that callers can return its result.
bool TSystemFile::Failed() {
  FError = static_cast<int>(GetLastError());
  return false;
}

bool TSystemFile::Open(const std::string& Path, TFileAccess Access) {
  Close();
  std::wstring Wide;
  // Utf8ToWide leaves its reason in the last error, where Failed picks it up.
  if (!Utf8ToWide(Path, Wide)) return Failed();
  // Others may read the file while it is written, and rename or delete it as on POSIX.
  DWORD Share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  DWORD Rights = GENERIC_WRITE;
  // OPEN_ALWAYS opens the file or creates it, which suits faReplace and faAppend; the other two
  // modes set their own.
  DWORD Disposition = OPEN_ALWAYS;
  switch (Access) {
    case faRead:
      Rights = GENERIC_READ;
      // A reader has to admit writers: without this flag, opening a file that another handle has
      // open for writing fails with a sharing violation.
      Share |= FILE_SHARE_WRITE;
      Disposition = OPEN_EXISTING;
      break;
    case faCreateNew:
      Disposition = CREATE_NEW;
      break;
    case faReplace:
      break;  // emptied below, which keeps the file's attributes as O_TRUNC does
    case faAppend:
      Rights = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  const HANDLE Opened = CreateFileW(Wide.c_str(), Rights, Share, nullptr, Disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Opened == INVALID_HANDLE_VALUE) return Failed();
  const bool Regular = GetFileType(Opened) == FILE_TYPE_DISK;
  // The file pointer is at 0 right after opening, so this cuts the whole content. A pipe or device
  // has no end to set and is passed over.
  if (Access == faReplace && Regular && !SetEndOfFile(Opened)) {
    // The code is kept before CloseHandle can change it. FHandle does not hold the handle yet, so
    // it has to be closed here.
    Failed();
    CloseHandle(Opened);
    return false;
  }
  FHandle = reinterpret_cast<std::intptr_t>(Opened);
  FOpen = true;
  FOwned = true;
  FRegular = Regular;
  FAppend = Access == faAppend;
  return true;
}

void TSystemFile::OpenStandardOutput() {
  Close();
  const HANDLE Output = GetStdHandle(STD_OUTPUT_HANDLE);
  FHandle = reinterpret_cast<std::intptr_t>(Output);
  FOpen = true;
  FOwned = false;
  // GetStdHandle gives null when the process has no standard output and INVALID_HANDLE_VALUE when
  // it fails; neither is asked for its type.
  FRegular =
      Output != nullptr && Output != INVALID_HANDLE_VALUE && GetFileType(Output) == FILE_TYPE_DISK;
  FAppend = false;
}

void TSystemFile::Close() {
  // The standard output handle is not owned, so it stays open while the state is reset. FError is
  // left alone, so Error() still answers after Close.
  if (FOpen && FOwned) CloseHandle(Handle(FHandle));
  FHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  FOpen = false;
  FOwned = false;
  FRegular = false;
  FAppend = false;
}

bool TSystemFile::Regular() const { return FRegular; }

bool TSystemFile::Size(std::uint64_t& Bytes) {
  LARGE_INTEGER Result;
  if (!GetFileSizeEx(Handle(FHandle), &Result)) return Failed();
  Bytes = static_cast<std::uint64_t>(Result.QuadPart);
  return true;
}

bool TSystemFile::Position(std::uint64_t& Offset) {
  LARGE_INTEGER Result;
  // Moving by 0 from the current place changes nothing and yields the position.
  if (!SetFilePointerEx(Handle(FHandle), Large(0), &Result, FILE_CURRENT)) return Failed();
  Offset = static_cast<std::uint64_t>(Result.QuadPart);
  return true;
}

bool TSystemFile::ReadAt(char* Bytes, std::size_t Count, std::uint64_t Offset, std::size_t& Got) {
  Got = 0;
  while (Got < Count) {
    const std::uint64_t At = Offset + Got;
    // The offset travels in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1. A handle
    // opened without the overlapped flag, as Open does, still waits for the data.
    OVERLAPPED Place{};
    Place.Offset = static_cast<DWORD>(At & 0xFFFFFFFFu);
    Place.OffsetHigh = static_cast<DWORD>(At >> 32);
    DWORD Read = 0;
    if (!ReadFile(Handle(FHandle), Bytes + Got,
                  static_cast<DWORD>(std::min(Count - Got, LargestCall)), &Read, &Place)) {
      // With an OVERLAPPED given, reading at or past the end is reported as an error; here it is
      // the normal end, with Got below Count.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return Failed();
    }
    if (Read == 0) break;
    Got += Read;
  }
  return true;
}

bool TSystemFile::Write(const char* Bytes, std::size_t Count, std::size_t& Done) {
  Done = 0;
  // One call takes at most LargestCall bytes, so 3 GiB needs at least three rounds.
  while (Done < Count) {
    // Reads at an offset move the file pointer; appended rows always go to the end.
    if (FAppend && !SetFilePointerEx(Handle(FHandle), Large(0), nullptr, FILE_END)) return Failed();
    DWORD Written = 0;
    if (!WriteFile(Handle(FHandle), Bytes + Done,
                   static_cast<DWORD>(std::min(Count - Done, LargestCall)), &Written, nullptr))
      return Failed();
    if (Written == 0) {  // a write that takes nothing would loop forever
      // WriteFile itself succeeded, so a code is set for Failed to record.
      SetLastError(ERROR_WRITE_FAULT);
      return Failed();
    }
    // Counted after each call, so Done is right even when a later one fails.
    Done += Written;
  }
  return true;
}

bool TSystemFile::Truncate(std::uint64_t Size) {
  // SetEndOfFile cuts at the file pointer, so the pointer moves first. It stays at Size, where a
  // write without faAppend would continue.
  if (!SetFilePointerEx(Handle(FHandle), Large(Size), nullptr, FILE_BEGIN) ||
      !SetEndOfFile(Handle(FHandle)))
    return Failed();
  return true;
}

bool TSystemFile::Sync() {
  if (!FlushFileBuffers(Handle(FHandle))) return Failed();
  return true;
}

int TSystemFile::Error() const { return FError; }

std::string SystemErrorText(int Error) {
  wchar_t* Buffer = nullptr;
  // The system allocates the text and stores its address in Buffer, hence the cast here and
  // LocalFree below. No arguments are passed, so placeholders such as %1 are left as they are.
  const DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(Error), 0, reinterpret_cast<LPWSTR>(&Buffer), 0, nullptr);
  // A code without a message still gives a text, with its number.
  if (Length == 0 || Buffer == nullptr) return "system error " + std::to_string(Error);
  std::string Text = WideToUtf8(std::wstring_view(Buffer, Length));
  LocalFree(Buffer);
  // The messages end with a line end, which would break the one-line error texts.
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' '))
    Text.pop_back();
  return Text;
}

bool ErrorMeansExists(int Error) {
  // Windows has two codes for this; CreateFileW with CREATE_NEW gives the first.
  return Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS;
}

bool ErrorMeansReaderGone(int Error) {
  // Windows says ERROR_NO_DATA for an anonymous pipe; Wine says the pipe is not connected.
  return Error == ERROR_NO_DATA || Error == ERROR_BROKEN_PIPE || Error == ERROR_PIPE_NOT_CONNECTED;
}
