// The text of Help > About: the version, the device library in use, and whether it is the
// simulated board.
#pragma once

#include <filesystem>
#include <string>

// Whether the library file is the simulated board's. The device library exports the seven
// operations only, so nothing is loaded or called to tell: the simulated board's file holds
// the prefix of its trace lines ("ORVANE simulator"), which the vendor's library does not.
bool IsSimulatedBoardFile(const std::filesystem::path& Library);

// Library empty: the board came from the caller, not from a file.
std::string AboutText(const std::string& Version, const std::filesystem::path& Library);
