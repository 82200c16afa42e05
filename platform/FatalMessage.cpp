/*
 * Puts a program's final error in a message box when its Windows process has no usable standard
 * error; on other systems the call does nothing.
 */
#include "FatalMessage.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

std::wstring Wide(const std::string& Utf8) {
  // The first call measures and the second converts. Empty input and a failed conversion both give
  // 0 and so an empty text.
  const int Size =
      MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Text(static_cast<std::size_t>(Size > 0 ? Size : 0), L'\0');
  if (Size > 0)
    MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), Text.data(), Size);
  return Text;
}

}  // namespace

void ShowFatalMessageWithoutConsole(const std::string& Program, const std::string& Message) {
  // A handle can be missing, invalid or lead nowhere; one that passes all three tests means no box
  // is shown.
  const HANDLE ErrorOutput = GetStdHandle(STD_ERROR_HANDLE);
  if (ErrorOutput != nullptr && ErrorOutput != INVALID_HANDLE_VALUE &&
      GetFileType(ErrorOutput) != FILE_TYPE_UNKNOWN)
    return;
  MessageBoxW(nullptr, Wide(Message).c_str(), Wide(Program).c_str(), MB_OK | MB_ICONERROR);
}

#else

void ShowFatalMessageWithoutConsole(const std::string&, const std::string&) {}

#endif
