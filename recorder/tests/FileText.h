#pragma once
// Whole-file reads and writes for the recorder's tests; files live in a TTempFolder.

#include <string>

#include "TempFolder.h"

// The path of Name inside Folder, as the recorder takes paths.
std::string FileIn(const TTempFolder& Folder, const char* Name);
std::string ReadWhole(const std::string& Path);
void WriteWhole(const std::string& Path, const std::string& Text);
