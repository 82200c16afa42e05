/*
 * Converts between UTF-8 and UTF-16, calling Windows twice each way: once to measure, once to fill
 * a string of that size. Utf8ToWide refuses malformed input and leaves the reason in the last
 * error; WideToUtf8 returns an empty string on failure.
 */
#include "WideText.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>

bool Utf8ToWide(std::string_view Text, std::wstring& Wide) {
  Wide.clear();
  // Windows rejects a length of 0, so an empty text is answered before the call.
  if (Text.empty()) return true;
  if (Text.size() > INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const int Length = static_cast<int>(Text.size());
  const int Needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), Length, nullptr, 0);
  if (Needed <= 0) return false;
  Wide.resize(static_cast<std::size_t>(Needed));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), Length, Wide.data(),
                             Needed) == Needed;
}

std::string WideToUtf8(std::wstring_view Wide) {
  if (Wide.empty() || Wide.size() > INT_MAX) return {};
  const int Length = static_cast<int>(Wide.size());
  const int Needed =
      WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Length, nullptr, 0, nullptr, nullptr);
  if (Needed <= 0) return {};
  std::string Text(static_cast<std::size_t>(Needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Length, Text.data(), Needed, nullptr, nullptr);
  return Text;
}
