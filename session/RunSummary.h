#pragma once
// The one line each run ends with on standard error, for both programs: what a script watching
// either program learns of the run. Figures are written with '.' whatever the locale.
//   quillonscan: run every 50 ms: 1200 scans, 20.00 scans/s, 0 late, 1 failed
//   quillonscan-cli: interrupted: 1199 rows written, 1 failed scans, 0 late starts, 60.012 s

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ScanTally.h"

struct TRunSummary {
  std::string_view Program;
  std::string_view Reason;  // why the run ended, when not by itself: "interrupted"
  const TScanTally& Tally;
  std::optional<uint64_t> Rows;  // a recording run: the rows that reached its file
  std::optional<std::chrono::milliseconds> Interval;  // a viewing run: its interval
};

// The line with its LF.
std::string RunSummaryLine(const TRunSummary& Summary);
// Writes it to standard error in one piece.
void ReportRun(const TRunSummary& Summary);

// "50 ms", "1 s", "1.5 s": an interval as the window shows it and its dialog reads it.
std::string IntervalText(std::chrono::milliseconds Interval);
