// Number formatting settings of the user's locale, the program's arguments, folders.
#pragma once

#include <string>

// The decimal separator of the user's locale (UTF-8), read from the desktop's settings.
std::string LocaleDecimalSeparator();

// The local time's distance from UTC now, in minutes east.
int LocalUtcOffsetMinutes();

// The program's arguments after those the GUI library took (UTF-8); ParamStr(0) is the program.
int ParamCount();
std::string ParamStr(int Index);

// Makes the folder Dir (UTF-8) and every folder above it that is missing; true when it exists
// afterwards.
bool ForceDirectories(const std::string& Dir);
