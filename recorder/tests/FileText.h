#pragma once
// Whole-file reads and writes for the recorder's tests; files live in a TTempFolder. Paths are
// UTF-8 strings, as the recorder takes them.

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
