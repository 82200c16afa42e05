#pragma once
// UTF-8 text to and from the UTF-16 that Windows calls take and give.

#include <string>
#include <string_view>

// False for text that is not UTF-8; GetLastError() then says so.
bool Utf8ToWide(std::string_view Text, std::wstring& Wide);
// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view Wide);
