#include "CliSystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include "WideText.h"

namespace {

// What the session changed in the console, to put back; one session per process.
UINT SavedCodePage = 0;  // 0: not changed
DWORD SavedMode = 0;     // of standard error's console
bool ModeChanged = false;

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int Count = 0;
  wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (Wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> Arguments;
  Arguments.reserve(static_cast<std::size_t>(Count));
  for (int Index = 0; Index < Count; ++Index) Arguments.push_back(WideToUtf8(Wide[Index]));
  LocalFree(Wide);
  return Arguments;
}

TConsoleSession::TConsoleSession() : FProgressTerminal(false) {
  // Paths and the system's messages are UTF-8; a console shows them in its own code page.
  const UINT CodePage = GetConsoleOutputCP();
  if (CodePage != 0 && CodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) SavedCodePage = CodePage;
  // Standard error, not a redirection to a file or the NUL device (which _isatty counts in).
  const HANDLE Error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD Mode = 0;
  if (!GetConsoleMode(Error, &Mode)) return;
  if (Mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
    FProgressTerminal = true;
  } else if (SetConsoleMode(Error, Mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    FProgressTerminal = true;
    SavedMode = Mode;
    ModeChanged = true;
  }
  // A console without cursor controls (before Windows 10) would show them as text.
}

TConsoleSession::~TConsoleSession() {
  if (ModeChanged) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), SavedMode);
  if (SavedCodePage != 0) SetConsoleOutputCP(SavedCodePage);
}

bool TConsoleSession::ProgressTerminal() const { return FProgressTerminal; }
