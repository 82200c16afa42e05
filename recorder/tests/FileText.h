#pragma once
// Whole-file reads and writes for the recorder's tests; files live in a TTempFolder. Paths are
// UTF-8 strings, as the recorder takes them.

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstddef>
#include <filesystem>
#include <string>

#include "TempFolder.h"

// The path of Name (UTF-8) inside Folder.
std::string FileIn(const TTempFolder& Folder, const char* Name);
std::filesystem::path PathOf(const std::string& Utf8);
std::string Utf8Of(const std::filesystem::path& Path);
std::string ReadWhole(const std::string& Path);
void WriteWhole(const std::string& Path, const std::string& Text);

// A device that fails every write as a full disk: /dev/full, under Wine through its path for
// Unix files. Empty on Windows itself, which has none.
std::string FullDevicePath();
// The system's reasons for a full disk and for a folder that does not exist.
std::string DiskFullReason();
std::string NoSuchFolderReason();

// Writes that would make a file larger than Bytes fail, partly inside the call that crosses
// the limit. POSIX: the process's file size limit, set here with its signal ignored. Windows
// has no such limit, but under Wine the Linux one applies to the program's writes: a ctest
// entry of its own runs the test with one set before Wine starts, named in
// QSCAN_TEST_FILE_SIZE_LIMIT, and elsewhere the test is skipped.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(std::size_t Wanted);
  ~TFileSizeLimit() { Lift(); }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

  // The limit in force, or 0 for none.
  std::size_t Bytes() const { return FBytes; }
  void Lift();

 private:
  std::size_t FBytes = 0;
#ifndef _WIN32
  rlimit FSaved{};
  struct sigaction FPrevious {};
#endif
};
