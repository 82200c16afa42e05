#pragma once
// A summary file of per-channel figures, its format chosen by the file's extension (either
// case): ".csv" with a header line, or ".json", one array of objects with the same keys. Both
// write numbers as the shortest text that reads back to the same double, with '.' whatever
// the locale; an undefined (NaN) figure is an empty field or null, an infinite one "+Inf" or
// "-Inf" (a string in JSON), as the recorder writes readings.

#include <string>
#include <vector>

#include "RunningStats.h"

struct TSummaryRow {
  int Channel = 0;
  std::string Name;  // UTF-8
  std::string Unit;  // UTF-8
  TStatsFigures Figures;
};

// The columns and keys, in order.
constexpr const char* SummaryCsvHeader =
    "channel,name,unit,count,min,max,mean,stddev_sample,stddev_population,last,unwritten,"
    "non_finite";

// Writes Rows to Path (UTF-8), replacing a file there: the text goes to a temporary file beside
// it that is then renamed over it, so a reader sees the old file or the whole new one. On
// failure returns false with the reason in Error, and leaves no temporary file.
bool WriteSummary(const std::string& Path, const std::vector<TSummaryRow>& Rows,
                  std::string& Error);

// The texts WriteSummary writes.
std::string SummaryCsv(const std::vector<TSummaryRow>& Rows);
std::string SummaryJson(const std::vector<TSummaryRow>& Rows);
