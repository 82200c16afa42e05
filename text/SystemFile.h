#pragma once
// A file's contact with the system: a file named by a UTF-8 path, or standard output, read at an
// offset, written, cut back, synced, renamed and removed. One source per system (posix/, win32/).
// A failed call leaves the system's error code in Error(); SystemErrorText says what it means.
//
// Not thread-safe: one owner uses it.

#include <cstddef>
#include <cstdint>
#include <string>

enum TFileAccess {
  faRead,       // an existing file, read only
  faCreateNew,  // written; fails with an "exists" error when the file exists
  faReplace,    // written; an existing file is emptied
  faAppend,     // read, and written at its end; created when missing
};

class TSystemFile {
 public:
  TSystemFile();
  ~TSystemFile();
  TSystemFile(const TSystemFile&) = delete;
  TSystemFile& operator=(const TSystemFile&) = delete;

  // Whether anything, file or folder, is at Path.
  static bool Exists(const std::string& Path);
  // Whether something other than a regular file is at Path: a folder, a device, a pipe or a
  // terminal; false when nothing is. Asked of the system itself, which Wine answers right for a
  // Linux device reached through its Z: drive, where the C++ library takes it for a file.
  static bool NotRegular(const std::string& Path);
  // Renames From to To, replacing a file there, and has the rename reach the disk; false with
  // the system's error code in Error.
  static bool Rename(const std::string& From, const std::string& To, int& Error);
  // Removes the file at Path when there is one.
  static void Remove(const std::string& Path);

  bool Open(const std::string& Path, TFileAccess Access);
  // Standard output, which Close leaves open.
  void OpenStandardOutput();
  void Close();

  // A regular file, as opposed to a pipe, terminal or device: only it has a size and a
  // position, and is cut back and synced.
  bool Regular() const;
  bool Size(std::uint64_t& Bytes);
  // Where the next write goes (for standard output redirected to a file).
  bool Position(std::uint64_t& Offset);
  // Reads up to Count bytes at Offset; fewer only at the end of the file.
  bool ReadAt(char* Bytes, std::size_t Count, std::uint64_t Offset, std::size_t& Got);
  // Writes all of Bytes; after a failure Done says how many reached the system.
  bool Write(const char* Bytes, std::size_t Count, std::size_t& Done);
  // Cuts the file to Size bytes.
  bool Truncate(std::uint64_t Size);
  // Data reach the disk.
  bool Sync();

  // The system's error code of the last failed call: errno, or GetLastError() on Windows.
  int Error() const;

 private:
  bool Failed();

  std::intptr_t FHandle;  // a descriptor, or a Windows HANDLE
  bool FOpen;
  bool FOwned;
  bool FRegular;
  bool FAppend;
  int FError;
};

// The system's message for an error code, in UTF-8 and on one line.
std::string SystemErrorText(int Error);
// Error says that a file exists already.
bool ErrorMeansExists(int Error);
// Error says that the reader of a pipe has gone.
bool ErrorMeansReaderGone(int Error);
