#pragma once
// Folders and child processes for the tests that run a program the way a user would.

#include "TempFolder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct TRunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// Runs Program in WorkingFolder with this process's environment, less every ORVANE_SIM_*
// variable and LD_LIBRARY_PATH, plus Extra (which replaces variables of the same name). Waits
// for it to end.
TRunResult RunProgram(const std::filesystem::path& Program,
                      const std::filesystem::path& WorkingFolder, const TEnvironment& Extra);

// A path the build wrote in, as this system spells it: absolute, with its own separators (a
// cross-built test under Wine gets a drive letter before the build's Linux path).
std::filesystem::path BuildPath(const char* Path);

// The lines of a text, without their line breaks (LF or CR LF).
std::vector<std::string> Lines(const std::string& Text);
