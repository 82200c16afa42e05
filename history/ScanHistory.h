#pragma once
// The history of the newest scans: a ring of readings as float, one series per channel, with each
// scan's time, and a min/max pyramid per channel so that the extremes over any span of scans cost
// the same however long the span. The live view keeps volts; a recording opened back keeps the
// values its file holds. Unwritten and non-finite readings are gaps, kept as NaN.
//
// Times are whole microseconds on one clock that never goes back (the live view: the steady
// clock since the session began; a recording: its UTC times), and each scan also keeps its UTC
// time in milliseconds for the wall-clock axis.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "RunningStats.h"

// What one column of a chart shows of one channel: the scans whose times fall in the column.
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

class TScanHistory {
 public:
  static constexpr int LiveChannels = 128;
  static constexpr size_t LiveScans = 60000;  // ten minutes at 100 scans a second

  TScanHistory(int Channels, size_t Capacity);

  int Channels() const;
  size_t Capacity() const;
  // Scans are numbered from 0 at the first Append since construction or Clear; the ring holds
  // [FirstScan(), EndScan()), at most Capacity() of them, the oldest dropped first.
  uint64_t FirstScan() const;
  uint64_t EndScan() const;
  size_t Size() const { return static_cast<size_t>(EndScan() - FirstScan()); }
  bool Empty() const { return Size() == 0; }

  // One scan: Channels() readings. A time before the newest scan's is taken as the newest's.
  // Break marks the first scan after a pause in the scanning, so a chart does not join it to the
  // scan before. ScanSentinel and non-finite readings are kept as gaps.
  void Append(int64_t TimeUs, int64_t UtcMs, std::span<const double> Readings, bool Break = false);
  void Append(int64_t TimeUs, int64_t UtcMs, std::span<const float> Readings, bool Break = false);
  void Clear();

  // For a scan in [FirstScan(), EndScan()).
  int64_t TimeUs(uint64_t Scan) const;
  int64_t UtcMs(uint64_t Scan) const;
  bool BreakBefore(uint64_t Scan) const;
  float Reading(uint64_t Scan, int Channel) const;  // NaN for a gap

  // The first held scan whose time is at least TimeUs (EndScan() when none).
  uint64_t LowerBound(int64_t TimeUs) const;

  // Column C of Columns over [From, To) (From < To) shows the scans whose time T satisfies
  // floor((T - From) * Columns / (To - From)) == C, that is
  //   From + ceil(C * (To - From) / Columns) <= T < From + ceil((C + 1) * (To - From) / Columns),
  // all in exact integer arithmetic. Out receives Columns entries.
  void Envelope(int Channel, int64_t From, int64_t To, int Columns,
                std::span<TEnvelopeColumn> Out) const;
  std::vector<TEnvelopeColumn> Envelope(int Channel, int64_t From, int64_t To, int Columns) const;
  // The extremes of the finite readings of scans [Begin, End) (Min > Max when there is none),
  // at a cost that does not grow with the span.
  void Extremes(int Channel, uint64_t Begin, uint64_t End, float& Min, float& Max) const;

  // The running figures of the readings of the scans with From <= T < To.
  TRunningStats Statistics(int Channel, int64_t From, int64_t To) const;

  // Bytes held, for the record (the tests measure the process itself).
  size_t Bytes() const;
};
