#pragma once
// One line on a terminal, rewritten in place at most ten times a second: rows written (of the
// total, when known), the rate, the elapsed time and late starts.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ScanTally.h"

class TProgressLine {
 public:
  // Disabled, it writes nothing at all. Total is 0 when unknown.
  TProgressLine(std::FILE* Terminal, bool Enabled, uint64_t Total);

  // Rows are those of the recording, out of the run's scans.
  void Show(const TScanTally& Tally, uint64_t Rows, std::chrono::steady_clock::time_point Now);
  // Removes the line, so what follows starts on a clean line.
  void Clear();
  bool Enabled() const { return FEnabled; }

  static std::string Text(const TScanTally& Tally, uint64_t Rows, uint64_t Total);

 private:
  std::FILE* FTerminal;
  bool FEnabled;
  bool FShown;
  uint64_t FTotal;
  std::chrono::steady_clock::time_point FLastShown;
};
