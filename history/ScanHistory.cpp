#include "ScanHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr unsigned BlockShift = 5;  // each level's blocks hold 32 of the level below
constexpr size_t BlockLength = size_t{1} << BlockShift;
constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// An unwritten reading is a quiet NaN of its own, so the figures can still tell it from a
// reading that was not finite.
constexpr uint32_t UnwrittenBits = 0x7fc00042u;

float Unwritten() { return std::bit_cast<float>(UnwrittenBits); }
bool IsUnwritten(float Value) { return std::bit_cast<uint32_t>(Value) == UnwrittenBits; }

// NaN compares false, so a gap never replaces an extreme.
inline void Fold(float Value, float& Min, float& Max) {
  Min = Value < Min ? Value : Min;
  Max = Value > Max ? Value : Max;
}

void FoldReadings(const float* Values, size_t Count, float& Min, float& Max) {
  float Lo = Min, Hi = Max;
  for (size_t Index = 0; Index < Count; ++Index) Fold(Values[Index], Lo, Hi);
  Min = Lo;
  Max = Hi;
}

void FoldPairs(const float* Pairs, size_t Count, float& Min, float& Max) {
  float Lo = Min, Hi = Max;
  for (size_t Index = 0; Index < Count; ++Index) {
    Lo = Pairs[2 * Index] < Lo ? Pairs[2 * Index] : Lo;
    Hi = Pairs[2 * Index + 1] > Hi ? Pairs[2 * Index + 1] : Hi;
  }
  Min = Lo;
  Max = Hi;
}

}  // namespace

TScanHistory::TScanHistory(int Channels, size_t Capacity)
    : FChannels(Channels), FCapacity(Capacity) {
  if (Channels < 0)
    throw std::invalid_argument("a history of " + std::to_string(Channels) + " channels");
  const size_t Series = static_cast<size_t>(Channels);
  FReadings.assign(Series * Capacity, NaN);
  FTimesUs.assign(Capacity, 0);
  FUtcMs.assign(Capacity, 0);
  FBreaks.assign(Capacity, 0);
  // A level exists only while its blocks fit the ring, so a block is complete, and its
  // sub-blocks still held, when its last scan arrives. One slot more than the blocks a full
  // ring touches keeps every block a query can use.
  for (unsigned Shift = BlockShift; Shift < 64 && (uint64_t{1} << Shift) <= Capacity;
       Shift += BlockShift) {
    TLevel Level;
    Level.Shift = Shift;
    const size_t Length = size_t{1} << Shift;
    Level.Ring = (Capacity + Length - 1) / Length + 1;
    Level.MinMax.assign(Series * Level.Ring * 2, NaN);
    FLevels.push_back(std::move(Level));
  }
}

float TScanHistory::Kept(double Reading) {
  if (Reading == ScanSentinel) return Unwritten();
  if (!std::isfinite(Reading)) return NaN;
  constexpr double Greatest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(Reading, -Greatest, Greatest));
}

float TScanHistory::Kept(float Reading) {
  if (Reading == static_cast<float>(ScanSentinel)) return Unwritten();
  return std::isfinite(Reading) ? Reading : NaN;
}

size_t TScanHistory::SlotOf(uint64_t Scan) const {
  return Wrap(FFirstSlot + static_cast<size_t>(Scan - FFirst));
}

void TScanHistory::Append(int64_t TimeUs, int64_t UtcMs, std::span<const double> Readings,
                          bool Break) {
  AppendScan(TimeUs, UtcMs, Readings, Break);
}

void TScanHistory::Append(int64_t TimeUs, int64_t UtcMs, std::span<const float> Readings,
                          bool Break) {
  AppendScan(TimeUs, UtcMs, Readings, Break);
}

template <typename TReading>
void TScanHistory::AppendScan(int64_t TimeUs, int64_t UtcMs, std::span<const TReading> Readings,
                              bool Break) {
  if (FEnd != 0 && TimeUs < FNewestTimeUs) TimeUs = FNewestTimeUs;
  FNewestTimeUs = TimeUs;
  if (FCapacity == 0) {
    FFirst = ++FEnd;
    return;
  }
  const size_t Slot = FEndSlot;
  FTimesUs[Slot] = TimeUs;
  FUtcMs[Slot] = UtcMs;
  FBreaks[Slot] = Break ? 1 : 0;
  const size_t Given = std::min(Readings.size(), static_cast<size_t>(FChannels));
  float* Series = FReadings.data() + Slot;
  for (size_t Channel = 0; Channel < Given; ++Channel, Series += FCapacity)
    *Series = Kept(Readings[Channel]);
  for (size_t Channel = Given; Channel < static_cast<size_t>(FChannels);
       ++Channel, Series += FCapacity)
    *Series = Unwritten();

  ++FEnd;
  FEndSlot = Wrap(Slot + 1);
  if (FEnd - FFirst > FCapacity) {
    ++FFirst;
    FFirstSlot = Wrap(FFirstSlot + 1);
  }
  CompleteBlocks();
}

// Each level's block is summed up once, when its last scan arrives: from the readings for the
// first level, from the 32 newest blocks of the level below for the others.
void TScanHistory::CompleteBlocks() {
  for (size_t Index = 0; Index < FLevels.size(); ++Index) {
    TLevel& Level = FLevels[Index];
    if ((FEnd & ((uint64_t{1} << Level.Shift) - 1)) != 0) return;
    const size_t Channels = static_cast<size_t>(FChannels);
    float* Out = Level.MinMax.data() + Level.Next * 2;
    const size_t OutStride = Level.Ring * 2;
    if (Index == 0) {
      const size_t Start =
          FEndSlot >= BlockLength ? FEndSlot - BlockLength : FEndSlot + FCapacity - BlockLength;
      const size_t Head = std::min(BlockLength, FCapacity - Start);
      const float* Series = FReadings.data();
      for (size_t Channel = 0; Channel < Channels; ++Channel, Series += FCapacity) {
        float Min = Infinity, Max = -Infinity;
        FoldReadings(Series + Start, Head, Min, Max);
        FoldReadings(Series, BlockLength - Head, Min, Max);
        Out[Channel * OutStride] = Min;
        Out[Channel * OutStride + 1] = Max;
      }
    } else {
      const TLevel& Below = FLevels[Index - 1];
      const size_t Start = Below.Next >= BlockLength ? Below.Next - BlockLength
                                                     : Below.Next + Below.Ring - BlockLength;
      const size_t Head = std::min(BlockLength, Below.Ring - Start);
      const size_t InStride = Below.Ring * 2;
      const float* Pairs = Below.MinMax.data();
      for (size_t Channel = 0; Channel < Channels; ++Channel, Pairs += InStride) {
        float Min = Infinity, Max = -Infinity;
        FoldPairs(Pairs + Start * 2, Head, Min, Max);
        FoldPairs(Pairs, BlockLength - Head, Min, Max);
        Out[Channel * OutStride] = Min;
        Out[Channel * OutStride + 1] = Max;
      }
    }
    Level.Next = Level.Next + 1 == Level.Ring ? 0 : Level.Next + 1;
  }
}

void TScanHistory::Clear() {
  FFirst = FEnd = 0;
  FFirstSlot = FEndSlot = 0;
  FNewestTimeUs = 0;
  for (TLevel& Level : FLevels) Level.Next = 0;
}

int64_t TScanHistory::TimeUs(uint64_t Scan) const {
  return Holds(Scan) ? FTimesUs[SlotOf(Scan)] : 0;
}

int64_t TScanHistory::UtcMs(uint64_t Scan) const { return Holds(Scan) ? FUtcMs[SlotOf(Scan)] : 0; }

bool TScanHistory::BreakBefore(uint64_t Scan) const {
  return Holds(Scan) && FBreaks[SlotOf(Scan)] != 0;
}

float TScanHistory::Reading(uint64_t Scan, int Channel) const {
  if (!Holds(Scan) || !ValidChannel(Channel)) return NaN;
  return FReadings[static_cast<size_t>(Channel) * FCapacity + SlotOf(Scan)];
}

uint64_t TScanHistory::LowerBound(int64_t TimeUs) const { return LowerBoundFrom(FFirst, TimeUs); }

uint64_t TScanHistory::LowerBoundFrom(uint64_t Start, int64_t TimeUs) const {
  size_t Low = static_cast<size_t>(std::max(Start, FFirst) - FFirst);
  size_t High = Size();
  while (Low < High) {
    const size_t Middle = Low + (High - Low) / 2;
    if (FTimesUs[Wrap(FFirstSlot + Middle)] < TimeUs)
      Low = Middle + 1;
    else
      High = Middle;
  }
  return FFirst + Low;
}

void TScanHistory::Envelope(int Channel, int64_t From, int64_t To, int Columns,
                            std::span<TEnvelopeColumn> Out) const {
  if (Columns <= 0) return;
  const size_t Count = static_cast<size_t>(Columns);
  if (Out.size() < Count)
    throw std::invalid_argument("room for " + std::to_string(Out.size()) + " of " +
                                std::to_string(Columns) + " envelope columns");
  uint64_t Begin = LowerBound(From);
  if (From >= To) {
    for (size_t Column = 0; Column < Count; ++Column) {
      Out[Column] = TEnvelopeColumn{};
      Out[Column].Begin = Out[Column].End = Begin;
    }
    return;
  }
  // Column C starts at From + ceil(C * Span / Columns) = From + C * Whole + ceil(C * Rest /
  // Columns): C * Whole <= Span and C * Rest < Columns^2 < 2^62, so nothing overflows, and the
  // sum stays in [From, To] however far apart From and To are.
  const uint64_t Span = static_cast<uint64_t>(To) - static_cast<uint64_t>(From);
  const uint64_t Whole = Span / Count;
  const uint64_t Rest = Span % Count;
  const float* Series =
      ValidChannel(Channel) ? FReadings.data() + static_cast<size_t>(Channel) * FCapacity : nullptr;
  for (size_t Column = 0; Column < Count; ++Column) {
    const uint64_t Next = Column + 1;
    const uint64_t Offset = Next * Whole + (Next * Rest + Count - 1) / Count;
    const uint64_t End =
        LowerBoundFrom(Begin, static_cast<int64_t>(static_cast<uint64_t>(From) + Offset));
    TEnvelopeColumn& Entry = Out[Column];
    Entry = TEnvelopeColumn{};
    Entry.Begin = Begin;
    Entry.End = End;
    if (Begin < End) {
      Extremes(Channel, Begin, End, Entry.Min, Entry.Max);
      if (Series) {
        Entry.First = Series[SlotOf(Begin)];
        Entry.Last = Series[SlotOf(End - 1)];
      }
      Entry.BreakBefore = FBreaks[SlotOf(Begin)] != 0;
    }
    Begin = End;
  }
}

std::vector<TEnvelopeColumn> TScanHistory::Envelope(int Channel, int64_t From, int64_t To,
                                                    int Columns) const {
  std::vector<TEnvelopeColumn> Out(static_cast<size_t>(std::max(Columns, 0)));
  Envelope(Channel, From, To, Columns, Out);
  return Out;
}

// The span splits into whole blocks of the coarsest level it holds any of, and at each end at
// most 31 blocks of every finer level, down to single scans: a block only partly inside the span
// (the oldest one, partly dropped, among them) is never used.
void TScanHistory::Extremes(int Channel, uint64_t Begin, uint64_t End, float& Min,
                            float& Max) const {
  Min = Infinity;
  Max = -Infinity;
  Begin = std::max(Begin, FFirst);
  End = std::min(End, FEnd);
  if (!ValidChannel(Channel) || Begin >= End) return;
  const float* Series = FReadings.data() + static_cast<size_t>(Channel) * FCapacity;
  for (size_t Level = 0;; ++Level) {
    if (Level == FLevels.size()) {
      ScanLevel(Series, Channel, Level, Begin, End, Min, Max);
      return;
    }
    const unsigned Shift = FLevels[Level].Shift;
    const uint64_t Length = uint64_t{1} << Shift;
    const uint64_t Up = ((Begin + Length - 1) >> Shift) << Shift;
    const uint64_t Down = (End >> Shift) << Shift;
    if (Up >= Down) {
      ScanLevel(Series, Channel, Level, Begin, End, Min, Max);
      return;
    }
    ScanLevel(Series, Channel, Level, Begin, Up, Min, Max);
    ScanLevel(Series, Channel, Level, Down, End, Min, Max);
    Begin = Up;
    End = Down;
  }
}

void TScanHistory::ScanLevel(const float* Series, int Channel, size_t Level, uint64_t Begin,
                             uint64_t End, float& Min, float& Max) const {
  if (Begin >= End) return;
  if (Level == 0) {
    const size_t Count = static_cast<size_t>(End - Begin);
    const size_t Start = SlotOf(Begin);
    const size_t Head = std::min(Count, FCapacity - Start);
    FoldReadings(Series + Start, Head, Min, Max);
    FoldReadings(Series, Count - Head, Min, Max);
    return;
  }
  const TLevel& Blocks = FLevels[Level - 1];
  const size_t Count = static_cast<size_t>((End - Begin) >> Blocks.Shift);
  const size_t Start = static_cast<size_t>((Begin >> Blocks.Shift) % Blocks.Ring);
  const size_t Head = std::min(Count, Blocks.Ring - Start);
  const float* Pairs = Blocks.MinMax.data() + static_cast<size_t>(Channel) * Blocks.Ring * 2;
  FoldPairs(Pairs + Start * 2, Head, Min, Max);
  FoldPairs(Pairs, Count - Head, Min, Max);
}

TRunningStats TScanHistory::Statistics(int Channel, int64_t From, int64_t To) const {
  TRunningStats Stats;
  if (!ValidChannel(Channel) || From >= To) return Stats;
  const uint64_t Begin = LowerBound(From);
  const uint64_t End = LowerBoundFrom(Begin, To);
  const float* Series = FReadings.data() + static_cast<size_t>(Channel) * FCapacity;
  for (uint64_t Scan = Begin; Scan < End; ++Scan) {
    const float Value = Series[SlotOf(Scan)];
    if (std::isnan(Value))
      Stats.Add(IsUnwritten(Value) ? ScanSentinel : static_cast<double>(NaN));
    else
      Stats.Add(static_cast<double>(Value));
  }
  return Stats;
}

size_t TScanHistory::Bytes() const {
  size_t Total = FReadings.capacity() * sizeof(float) + FTimesUs.capacity() * sizeof(int64_t) +
                 FUtcMs.capacity() * sizeof(int64_t) + FBreaks.capacity();
  for (const TLevel& Level : FLevels) Total += Level.MinMax.capacity() * sizeof(float);
  return Total + FLevels.capacity() * sizeof(TLevel) + sizeof(*this);
}
