#pragma once
// What one column of a chart shows of one channel, as the scan history's envelope gives it: a
// header of its own, so the chart's pixel arithmetic takes the columns without the history.

#include <cstdint>
#include <limits>

// The scans whose times fall in the column.
struct TEnvelopeColumn {
  uint64_t Begin = 0;  // the column's scans are [Begin, End), in the history's scan numbers
  uint64_t End = 0;
  float Min = std::numeric_limits<float>::infinity();  // over the finite readings only
  float Max = -std::numeric_limits<float>::infinity();
  float First = std::numeric_limits<float>::quiet_NaN();  // the reading of scan Begin
  float Last = std::numeric_limits<float>::quiet_NaN();   // the reading of scan End - 1
  bool BreakBefore = false;                               // scan Begin starts a new run

  bool HasScans() const { return Begin < End; }
  bool HasReading() const { return Min <= Max; }
};
