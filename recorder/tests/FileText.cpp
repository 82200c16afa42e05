#include "FileText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "SystemFile.h"
#endif

std::filesystem::path PathOf(const std::string& Utf8) {
  // A narrow string would be taken in the ANSI code page on Windows.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(Utf8.data()), Utf8.size()));
}

std::string Utf8Of(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(reinterpret_cast<const char*>(Text.data()), Text.size());
}

std::string FileIn(const TTempFolder& Folder, const char* Name) {
  return Utf8Of(Folder.Path() / PathOf(Name));
}

std::string ReadWhole(const std::string& Path) {
  std::ifstream Stream(PathOf(Path), std::ios::binary);
  std::ostringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

void WriteWhole(const std::string& Path, const std::string& Text) {
  std::ofstream(PathOf(Path), std::ios::binary) << Text;
}

#ifdef _WIN32

std::string FullDevicePath() {
  const bool UnderWine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return UnderWine ? "\\\\?\\unix\\dev\\full" : "";
}

std::string DiskFullReason() { return SystemErrorText(ERROR_DISK_FULL); }

std::string NoSuchFolderReason() { return SystemErrorText(ERROR_PATH_NOT_FOUND); }

#else

std::string FullDevicePath() { return "/dev/full"; }

std::string DiskFullReason() { return "No space left on device"; }

std::string NoSuchFolderReason() { return "No such file or directory"; }

#endif

#ifdef _WIN32
TFileSizeLimit::TFileSizeLimit(std::size_t /*Wanted*/) {
  if (const char* const Set = std::getenv("QSCAN_TEST_FILE_SIZE_LIMIT")) FBytes = std::stoul(Set);
}

void TFileSizeLimit::Lift() {}
#else
TFileSizeLimit::TFileSizeLimit(std::size_t Wanted) {
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  if (::getrlimit(RLIMIT_FSIZE, &FSaved) != 0 || ::sigaction(SIGXFSZ, &Ignore, &FPrevious) != 0)
    return;
  rlimit Small = FSaved;
  Small.rlim_cur = Wanted;
  if (::setrlimit(RLIMIT_FSIZE, &Small) == 0)
    FBytes = Wanted;
  else
    ::sigaction(SIGXFSZ, &FPrevious, nullptr);
}

void TFileSizeLimit::Lift() {
  if (FBytes == 0) return;
  ::setrlimit(RLIMIT_FSIZE, &FSaved);
  ::sigaction(SIGXFSZ, &FPrevious, nullptr);
  FBytes = 0;
}
#endif
