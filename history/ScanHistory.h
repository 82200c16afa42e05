#pragma once
// The history of the newest scans: a ring of readings as float, one series per channel, with each
// scan's time, and a min/max pyramid per channel so that the extremes over any span of scans cost
// the same however long the span. The live view keeps volts; a recording opened back keeps the
// values its file holds. Unwritten and non-finite readings are gaps, kept as NaN.
//
// Times are whole microseconds on one clock that never goes back (the live view: the steady
// clock since the session began; a recording: its UTC times), and each scan also keeps its UTC
// time in milliseconds for the wall-clock axis.
//
// Not thread-safe: fed and read on one thread.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "EnvelopeColumn.h"
#include "WrittenChannels.h"

// The running figures of a span of scans (RunningStats.h): a caller of Statistics includes them.
class TRunningStats;

class TScanHistory {
 public:
  static constexpr int LiveChannels = 128;
  static constexpr size_t LiveScans = 60000;  // ten minutes at 100 scans a second

  // Channels >= 0 (std::invalid_argument otherwise). A Capacity of 0 holds no scan.
  TScanHistory(int Channels, size_t Capacity);

  int Channels() const { return FChannels; }
  size_t Capacity() const { return FCapacity; }
  // Scans are numbered from 0 at the first Append since construction or Clear; the ring holds
  // [FirstScan(), EndScan()), at most Capacity() of them, the oldest dropped first.
  uint64_t FirstScan() const { return FFirst; }
  uint64_t EndScan() const { return FEnd; }
  size_t Size() const { return static_cast<size_t>(EndScan() - FirstScan()); }
  bool Empty() const { return Size() == 0; }

  // One scan: Channels() readings. A time before the newest scan's is taken as the newest's.
  // Break marks the first scan after a pause in the scanning, so a chart does not join it to the
  // scan before. Unwritten and non-finite readings are kept as gaps, whatever an unwritten one
  // holds; channels beyond the readings given are unwritten, readings beyond Channels() are left
  // out. A live scan says which channels the board wrote with its mask (channels beyond the
  // mask are unwritten); a recording's row with a flag per value, nonzero for an empty field (a
  // value without a flag is written).
  void Append(int64_t TimeUs, int64_t UtcMs, std::span<const double> Readings,
              const TWrittenChannels& Written, bool Break = false);
  void Append(int64_t TimeUs, int64_t UtcMs, std::span<const double> Values,
              std::span<const unsigned char> Unwritten, bool Break = false);
  // Forgets every scan; the memory stays.
  void Clear();
  // A history filled from its first scan that has dropped none (FirstScan() == 0), for a
  // recording read back whose length is known only at its end: the same scans in a ring of
  // Capacity >= Size(); std::invalid_argument otherwise. Shrinking leaves the series where they
  // are, with the memory of the slots cut off (never held); growing
  // takes a new history's memory beside this one's for as long as the scans are copied.
  void Resize(size_t Capacity);

  // For a scan in [FirstScan(), EndScan()); outside it 0, false and NaN.
  int64_t TimeUs(uint64_t Scan) const;
  int64_t UtcMs(uint64_t Scan) const;
  bool BreakBefore(uint64_t Scan) const;
  float Reading(uint64_t Scan, int Channel) const;  // NaN for a gap

  // The first held scan whose time is at least TimeUs (EndScan() when none).
  uint64_t LowerBound(int64_t TimeUs) const;

  // Column C of Columns over [From, To) (From < To) shows the scans whose time T satisfies
  // floor((T - From) * Columns / (To - From)) == C, that is
  //   From + ceil(C * (To - From) / Columns) <= T < From + ceil((C + 1) * (To - From) / Columns),
  // all in exact integer arithmetic. Out receives Columns entries (std::invalid_argument when it
  // is shorter). With From >= To every column is empty, at LowerBound(From).
  void Envelope(int Channel, int64_t From, int64_t To, int Columns,
                std::span<TEnvelopeColumn> Out) const;
  std::vector<TEnvelopeColumn> Envelope(int Channel, int64_t From, int64_t To, int Columns) const;
  // The same for several channels over the same columns: Out[I] receives the envelope of
  // Channels[I]. The columns' scans are looked up once for all of them (std::invalid_argument
  // when Out has fewer spans than Channels, or a span is shorter than Columns).
  void Envelopes(std::span<const int> Channels, int64_t From, int64_t To, int Columns,
                 std::span<const std::span<TEnvelopeColumn>> Out) const;
  // The extremes of the finite readings of scans [Begin, End) (Min > Max when there is none),
  // at a cost that does not grow with the span. Scans no longer held are left out.
  void Extremes(int Channel, uint64_t Begin, uint64_t End, float& Min, float& Max) const;

  // The running figures of the readings of the scans with From <= T < To. A gap counts as the
  // reading it was made of: unwritten, or not finite.
  TRunningStats Statistics(int Channel, int64_t From, int64_t To) const;

  // Bytes held, for the record (bench/HistoryMemory.cpp measures the process itself).
  size_t Bytes() const;

  // What the history keeps of a written reading: NaN for one that is not finite, a finite one
  // beyond float's range as the greatest float of its sign, any other the nearest float.
  static float Kept(double Reading);
  // What it holds for an unwritten one: a NaN of its own, so the figures can tell it from a
  // reading that was not finite. Only the history makes it, from the mask or the flags.
  static float UnwrittenValue();

 private:
  // One level of the pyramid: the least and greatest finite reading of every block of
  // 2^Shift scans, block B of channel C at (C * Ring + B % Ring) * 2 (least) and + 1.
  struct TLevel {
    unsigned Shift = 0;
    size_t Ring = 0;
    size_t Next = 0;  // where the next block to complete goes
    std::vector<float> MinMax;
  };

  bool Holds(uint64_t Scan) const { return Scan >= FFirst && Scan < FEnd; }
  bool ValidChannel(int Channel) const { return Channel >= 0 && Channel < FChannels; }
  // A held scan's reading, from the ring or from the block being gathered.
  float ValueOf(size_t Channel, uint64_t Scan) const;
  // The ring slot of a held scan, without a 64-bit division.
  size_t SlotOf(uint64_t Scan) const;
  size_t Wrap(size_t Slot) const { return Slot >= FCapacity ? Slot - FCapacity : Slot; }
  // The first held scan from Start on whose time is at least TimeUs.
  uint64_t LowerBoundFrom(uint64_t Start, int64_t TimeUs) const;
  // The same, where the bound is most likely at Guess.
  uint64_t LowerBoundNear(uint64_t Start, uint64_t Guess, int64_t TimeUs) const;
  template <typename TWritten>
  void AppendScan(int64_t TimeUs, int64_t UtcMs, std::span<const double> Readings,
                  const TWritten& Written, bool Break);
  void CompleteBlocks();
  void FlushGathered(float* Out, size_t OutStride);
  // Folds the readings of [Begin, End), block-aligned at Level (0: single scans), into Min/Max.
  void ScanLevel(int Channel, size_t Level, uint64_t Begin, uint64_t End, float& Min,
                 float& Max) const;

  int FChannels;
  size_t FCapacity;
  size_t FStride;  // slots of each series: the capacity made, at least FCapacity
  uint64_t FFirst = 0;
  uint64_t FEnd = 0;
  size_t FFirstSlot = 0;
  size_t FEndSlot = 0;
  int64_t FNewestTimeUs = 0;
  std::vector<float> FReadings;  // channel C's series at FSeriesOffset + C * FStride, by slot
  size_t FSeriesOffset = 0;
  float* SeriesData() { return FReadings.data() + FSeriesOffset; }
  const float* SeriesData() const { return FReadings.data() + FSeriesOffset; }
  // The scans from FGatheredFrom on, short of a first-level block: scan S's readings side by side
  // at (S % 32) * Channels. Empty (and FGatheredFrom == FEnd) when the ring is shorter than that.
  std::vector<float> FGathered;
  uint64_t FGatheredFrom = 0;
  std::vector<int64_t> FTimesUs;
  std::vector<int64_t> FUtcMs;
  std::vector<uint8_t> FBreaks;
  std::vector<TLevel> FLevels;  // blocks of 32, 1024, 32768... scans, each no longer than the ring
};
