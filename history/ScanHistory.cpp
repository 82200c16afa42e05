#include "ScanHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "RunningStats.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QSCAN_HISTORY_SSE 1
#else
#define QSCAN_HISTORY_SSE 0
#endif

namespace {

constexpr unsigned BlockShift = 5;  // each level's blocks hold 32 of the level below
constexpr size_t BlockLength = size_t{1} << BlockShift;
// A span this short is folded reading by reading: the blocks' bookkeeping would cost more.
constexpr uint64_t ShortSpan = 4 * BlockLength;
constexpr size_t LineFloats = 16;  // readings to a cache line of 64 bytes
constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// An unwritten reading is a quiet NaN of its own, so the figures can still tell it from a
// reading that was not finite.
constexpr uint32_t UnwrittenBits = 0x7fc00042u;

float Unwritten() { return std::bit_cast<float>(UnwrittenBits); }
bool IsUnwritten(float Value) { return std::bit_cast<uint32_t>(Value) == UnwrittenBits; }

// Room for Count elements, in large pages where the system has them: a chart's columns read a
// long history at places far apart, each on a page of its own with small pages.
template <typename T>
void Reserve(std::vector<T>& Vector, size_t Count) {
  Vector.reserve(Count);
#if defined(__linux__)
  constexpr uintptr_t Large = uintptr_t{1} << 21;
  const auto Start = reinterpret_cast<uintptr_t>(Vector.data());
  const uintptr_t First = (Start + Large - 1) & ~(Large - 1);
  const uintptr_t End = (Start + Count * sizeof(T)) & ~(Large - 1);
  if (First < End) madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
#endif
}

// Asks for the cache line of Address ahead of its use; nothing where the processor's own
// instruction is not at hand.
inline void Prefetch(const void* Address) {
#if QSCAN_HISTORY_SSE
  _mm_prefetch(static_cast<const char*>(Address), _MM_HINT_T0);
#else
  static_cast<void>(Address);
#endif
}

// NaN compares false, so a gap never replaces an extreme.
inline void Fold(float Value, float& Min, float& Max) {
  Min = Value < Min ? Value : Min;
  Max = Value > Max ? Value : Max;
}

#if QSCAN_HISTORY_SSE
// MINPS and MAXPS keep their second operand for a NaN, as Fold does.
inline void FoldLanes(__m128 Four, __m128& Lo, __m128& Hi) {
  Lo = _mm_min_ps(Four, Lo);
  Hi = _mm_max_ps(Four, Hi);
}

inline void FoldLanes(__m128 Lo, __m128 Hi, float& Min, float& Max) {
  Lo = _mm_min_ps(Lo, _mm_movehl_ps(Lo, Lo));
  Hi = _mm_max_ps(Hi, _mm_movehl_ps(Hi, Hi));
  Lo = _mm_min_ss(Lo, _mm_shuffle_ps(Lo, Lo, 1));
  Hi = _mm_max_ss(Hi, _mm_shuffle_ps(Hi, Hi, 1));
  const float Least = _mm_cvtss_f32(Lo), Greatest = _mm_cvtss_f32(Hi);
  Min = Least < Min ? Least : Min;
  Max = Greatest > Max ? Greatest : Max;
}
#endif

void FoldReadings(const float* Values, size_t Count, float& Min, float& Max) {
#if QSCAN_HISTORY_SSE
  // Sixteen chains, a sixteenth as long, four to a register and four registers that do not wait
  // on each other: the envelope's columns spend most of their time here. The last four overlap
  // the ones before, which changes no extreme.
  if (Count >= 4) {
    __m128 Lo = _mm_set1_ps(Min), Hi = _mm_set1_ps(Max);
    size_t Index = 0;
    if (Count > 16) {
      __m128 Lo1 = Lo, Hi1 = Hi, Lo2 = Lo, Hi2 = Hi, Lo3 = Lo, Hi3 = Hi;
      for (; Index + 16 < Count; Index += 16) {
        FoldLanes(_mm_loadu_ps(Values + Index), Lo, Hi);
        FoldLanes(_mm_loadu_ps(Values + Index + 4), Lo1, Hi1);
        FoldLanes(_mm_loadu_ps(Values + Index + 8), Lo2, Hi2);
        FoldLanes(_mm_loadu_ps(Values + Index + 12), Lo3, Hi3);
      }
      // None of the lanes holds a NaN: which operand the instruction keeps no longer matters.
      Lo = _mm_min_ps(_mm_min_ps(Lo, Lo1), _mm_min_ps(Lo2, Lo3));
      Hi = _mm_max_ps(_mm_max_ps(Hi, Hi1), _mm_max_ps(Hi2, Hi3));
    }
    for (; Index + 4 < Count; Index += 4) FoldLanes(_mm_loadu_ps(Values + Index), Lo, Hi);
    FoldLanes(_mm_loadu_ps(Values + Count - 4), Lo, Hi);
    FoldLanes(Lo, Hi, Min, Max);
    return;
  }
#endif
  float Lo = Min, Hi = Max;
  for (size_t Index = 0; Index < Count; ++Index) Fold(Values[Index], Lo, Hi);
  Min = Lo;
  Max = Hi;
}

void FoldPairs(const float* Pairs, size_t Count, float& Min, float& Max) {
#if QSCAN_HISTORY_SSE
  // Two pairs at a time, the least in lanes 0 and 2, the greatest in 1 and 3; the last two
  // overlap the ones before.
  if (Count >= 2) {
    __m128 Lo = _mm_set1_ps(Min), Hi = _mm_set1_ps(Max);
    for (size_t Index = 0; Index + 2 < Count; Index += 2)
      FoldLanes(_mm_loadu_ps(Pairs + 2 * Index), Lo, Hi);
    FoldLanes(_mm_loadu_ps(Pairs + 2 * (Count - 2)), Lo, Hi);
    FoldLanes(_mm_shuffle_ps(Lo, Lo, _MM_SHUFFLE(2, 0, 2, 0)),
              _mm_shuffle_ps(Hi, Hi, _MM_SHUFFLE(3, 1, 3, 1)), Min, Max);
    return;
  }
#endif
  float Lo = Min, Hi = Max;
  for (size_t Index = 0; Index < Count; ++Index) {
    Lo = Pairs[2 * Index] < Lo ? Pairs[2 * Index] : Lo;
    Hi = Pairs[2 * Index + 1] > Hi ? Pairs[2 * Index + 1] : Hi;
  }
  Min = Lo;
  Max = Hi;
}

// Whether the reading of Channel was written: by the live scan's mask (channels beyond it are
// unwritten), or by a recording's flags (a value without one is written).
inline bool IsWritten(const TWrittenChannels& Written, size_t Channel) {
  return Channel < static_cast<size_t>(TWrittenChannels::Size) &&
         Written.Test(static_cast<int>(Channel));
}
inline bool IsWritten(std::span<const unsigned char> Unwritten, size_t Channel) {
  return Channel >= Unwritten.size() || Unwritten[Channel] == 0;
}

template <typename TWritten>
inline float KeptOf(double Reading, const TWritten& Written, size_t Channel) {
  return IsWritten(Written, Channel) ? TScanHistory::Kept(Reading) : Unwritten();
}

// Count readings as the history keeps them, side by side, every one taken as written.
void StoreValues(const double* Readings, size_t Count, float* Out) {
  size_t Channel = 0;
#if QSCAN_HISTORY_SSE
  // Four at a time, with one test for the usual four: finite, within float's range.
  const __m128d Sign = _mm_set1_pd(-0.0);
  const __m128d Greatest = _mm_set1_pd(std::numeric_limits<float>::max());
  const auto Usual = [&](__m128d Two) { return _mm_cmple_pd(_mm_andnot_pd(Sign, Two), Greatest); };
  for (; Channel + 4 <= Count; Channel += 4) {
    const __m128d Low = _mm_loadu_pd(Readings + Channel);
    const __m128d High = _mm_loadu_pd(Readings + Channel + 2);
    if (_mm_movemask_pd(_mm_and_pd(Usual(Low), Usual(High))) == 3) {
      _mm_storeu_ps(Out + Channel, _mm_movelh_ps(_mm_cvtpd_ps(Low), _mm_cvtpd_ps(High)));
    } else {
      for (size_t Index = Channel; Index < Channel + 4; ++Index)
        Out[Index] = TScanHistory::Kept(Readings[Index]);
    }
  }
#endif
  for (; Channel < Count; ++Channel) Out[Channel] = TScanHistory::Kept(Readings[Channel]);
}

// The live scan's: the values first, then the few channels the board left alone (usually none)
// by the clear bits of the mask, and every channel past the mask.
void StoreKept(const double* Readings, const TWrittenChannels& Written, size_t Count, float* Out) {
  StoreValues(Readings, Count, Out);
  const size_t Masked = std::min(Count, static_cast<size_t>(TWrittenChannels::Size));
  for (size_t Word = 0; Word * 64 < Masked; ++Word) {
    uint64_t Clear = ~Written.Word(Word);
    if (Word * 64 + 64 > Masked) Clear &= (uint64_t{1} << (Masked - Word * 64)) - 1;
    for (; Clear != 0; Clear &= Clear - 1)
      Out[Word * 64 + static_cast<size_t>(std::countr_zero(Clear))] = Unwritten();
  }
  std::fill(Out + Masked, Out + Count, Unwritten());
}

void StoreKept(const double* Values, std::span<const unsigned char> Unwritten, size_t Count,
               float* Out) {
  for (size_t Channel = 0; Channel < Count; ++Channel)
    Out[Channel] = KeptOf(Values[Channel], Unwritten, Channel);
}

}  // namespace

TScanHistory::TScanHistory(int Channels, size_t Capacity)
    : FChannels(Channels), FCapacity(Capacity), FStride(Capacity) {
  if (Channels < 0)
    throw std::invalid_argument("a history of " + std::to_string(Channels) + " channels");
  const size_t Series = static_cast<size_t>(Channels);
  // Each series from the start of a cache line, so that where the ring is a whole number of
  // blocks, each block of 32 readings takes two lines, not three.
  Reserve(FReadings, Series * Capacity + LineFloats - 1);
  FReadings.assign(Series * Capacity + LineFloats - 1, NaN);
  FSeriesOffset =
      (LineFloats - reinterpret_cast<uintptr_t>(FReadings.data()) / sizeof(float) % LineFloats) %
      LineFloats;
  Reserve(FTimesUs, Capacity);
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
    Reserve(Level.MinMax, Series * Level.Ring * 2);
    Level.MinMax.assign(Series * Level.Ring * 2, NaN);
    FLevels.push_back(std::move(Level));
  }
  if (!FLevels.empty()) FGathered.assign(Series * BlockLength, NaN);
}

float TScanHistory::Kept(double Reading) {
  // The usual reading first: finite, within float's range.
  constexpr double Greatest = std::numeric_limits<float>::max();
  if (std::fabs(Reading) <= Greatest) return static_cast<float>(Reading);
  if (!std::isfinite(Reading)) return NaN;
  return static_cast<float>(Reading < 0 ? -Greatest : Greatest);
}

float TScanHistory::UnwrittenValue() { return Unwritten(); }

size_t TScanHistory::SlotOf(uint64_t Scan) const {
  return Wrap(FFirstSlot + static_cast<size_t>(Scan - FFirst));
}

void TScanHistory::Append(int64_t TimeUs, int64_t UtcMs, std::span<const double> Readings,
                          const TWrittenChannels& Written, bool Break) {
  AppendScan(TimeUs, UtcMs, Readings, Written, Break);
}

void TScanHistory::Append(int64_t TimeUs, int64_t UtcMs, std::span<const double> Values,
                          std::span<const unsigned char> Unwritten, bool Break) {
  AppendScan(TimeUs, UtcMs, Values, Unwritten, Break);
}

template <typename TWritten>
void TScanHistory::AppendScan(int64_t TimeUs, int64_t UtcMs, std::span<const double> Readings,
                              const TWritten& Written, bool Break) {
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
  // The readings of a block are gathered scan by scan and go to the ring whole: one reading to
  // each of 128 series a ring apart would touch 128 pages a scan.
  const bool Gather = !FGathered.empty();
  const size_t Channels = static_cast<size_t>(FChannels);
  const size_t Given = std::min(Readings.size(), Channels);
  if (Gather) {
    float* Out = FGathered.data() + static_cast<size_t>(FEnd & (BlockLength - 1)) * Channels;
    StoreKept(Readings.data(), Written, Given, Out);
    std::fill(Out + Given, Out + Channels, Unwritten());
  } else {
    for (size_t Channel = 0; Channel < Channels; ++Channel)
      SeriesData()[Channel * FStride + Slot] =
          Channel < Given ? KeptOf(Readings[Channel], Written, Channel) : Unwritten();
  }

  ++FEnd;
  FEndSlot = Wrap(Slot + 1);
  if (FEnd - FFirst > FCapacity) {
    ++FFirst;
    FFirstSlot = Wrap(FFirstSlot + 1);
  }
  if (!Gather) FGatheredFrom = FEnd;
  CompleteBlocks();
}

// Each level's block is summed up once, when its last scan arrives: from the gathered readings
// for the first level, which then go to the ring, from the 32 newest blocks of the level below
// for the others.
void TScanHistory::CompleteBlocks() {
  for (size_t Index = 0; Index < FLevels.size(); ++Index) {
    TLevel& Level = FLevels[Index];
    if ((FEnd & ((uint64_t{1} << Level.Shift) - 1)) != 0) return;
    const size_t Channels = static_cast<size_t>(FChannels);
    float* Out = Level.MinMax.data() + Level.Next * 2;
    const size_t OutStride = Level.Ring * 2;
    if (Index == 0) {
      FlushGathered(Out, OutStride);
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

// The gathered block goes to each channel's series, its extremes to the first level. Four
// channels at a time where the processor has the lanes: four scans of four channels turned
// about, so each channel's four go to its series in one store.
void TScanHistory::FlushGathered(float* Out, size_t OutStride) {
  const size_t Channels = static_cast<size_t>(FChannels);
  const size_t Start = SlotOf(FEnd - BlockLength);
  const float* Gathered = FGathered.data();
  size_t Channel = 0;
#if QSCAN_HISTORY_SSE
  if (FCapacity - Start >= BlockLength) {
    for (; Channel + 4 <= Channels; Channel += 4) {
      float* Series[4];
      __m128 Lo[4], Hi[4];
      for (size_t Lane = 0; Lane < 4; ++Lane) {
        Series[Lane] = SeriesData() + (Channel + Lane) * FStride + Start;
        Lo[Lane] = _mm_set1_ps(Infinity);
        Hi[Lane] = _mm_set1_ps(-Infinity);
      }
      for (size_t Scan = 0; Scan < BlockLength; Scan += 4) {
        const float* Row = Gathered + Scan * Channels + Channel;
        __m128 Four[4] = {_mm_loadu_ps(Row), _mm_loadu_ps(Row + Channels),
                          _mm_loadu_ps(Row + 2 * Channels), _mm_loadu_ps(Row + 3 * Channels)};
        _MM_TRANSPOSE4_PS(Four[0], Four[1], Four[2], Four[3]);
        for (size_t Lane = 0; Lane < 4; ++Lane) {
          _mm_storeu_ps(Series[Lane] + Scan, Four[Lane]);
          FoldLanes(Four[Lane], Lo[Lane], Hi[Lane]);
        }
      }
      for (size_t Lane = 0; Lane < 4; ++Lane) {
        float Min = Infinity, Max = -Infinity;
        FoldLanes(Lo[Lane], Hi[Lane], Min, Max);
        Out[(Channel + Lane) * OutStride] = Min;
        Out[(Channel + Lane) * OutStride + 1] = Max;
      }
    }
  }
#endif
  for (; Channel < Channels; ++Channel) {
    float* Series = SeriesData() + Channel * FStride;
    float Min = Infinity, Max = -Infinity;
    for (size_t Scan = 0; Scan < BlockLength; ++Scan) {
      const float Value = Gathered[Scan * Channels + Channel];
      Series[Wrap(Start + Scan)] = Value;
      Fold(Value, Min, Max);
    }
    Out[Channel * OutStride] = Min;
    Out[Channel * OutStride + 1] = Max;
  }
  FGatheredFrom = FEnd;
}

void TScanHistory::Clear() {
  FFirst = FEnd = 0;
  FFirstSlot = FEndSlot = 0;
  FGatheredFrom = 0;
  FNewestTimeUs = 0;
  for (TLevel& Level : FLevels) Level.Next = 0;
}

void TScanHistory::Resize(size_t Capacity) {
  if (FFirst != 0 || Capacity < FEnd)
    throw std::invalid_argument("a history of " + std::to_string(Size()) + " scans that dropped " +
                                std::to_string(FFirst) + " cannot be held in " +
                                std::to_string(Capacity));
  if (Capacity == FCapacity) return;
  size_t Levels = 0;
  for (const TLevel& Level : FLevels) Levels += (uint64_t{1} << Level.Shift) <= Capacity;
  if (Capacity > FCapacity || (Levels == 0 && !FLevels.empty())) {
    // Every scan again into a history of that size: new levels need the blocks of the old.
    TScanHistory Copy(FChannels, Capacity);
    const size_t Channels = static_cast<size_t>(FChannels);
    std::vector<double> Values(Channels);
    std::vector<unsigned char> Unwritten(Channels);
    for (uint64_t Scan = 0; Scan < FEnd; ++Scan) {
      for (size_t Channel = 0; Channel < Channels; ++Channel) {
        const float Value = ValueOf(Channel, Scan);
        Unwritten[Channel] = IsUnwritten(Value) ? 1 : 0;
        Values[Channel] = Value;
      }
      const size_t Slot = static_cast<size_t>(Scan);
      Copy.Append(FTimesUs[Slot], FUtcMs[Slot], Values, Unwritten, FBreaks[Slot] != 0);
    }
    *this = std::move(Copy);
    return;
  }
  // Shrinking a ring that never wrapped: scan S sits in slot S, block B of a level at B. The
  // series stay where they are, their slots past the new capacity unused; each level's blocks
  // (a sixteenth as many) move down to their new place, lowest channel first.
  const size_t Channels = static_cast<size_t>(FChannels);
  FLevels.resize(Levels);
  for (TLevel& Level : FLevels) {
    const size_t Length = size_t{1} << Level.Shift;
    const size_t Ring = (Capacity + Length - 1) / Length + 1;
    for (size_t Channel = 1; Channel < Channels; ++Channel)
      std::copy_n(Level.MinMax.begin() + static_cast<std::ptrdiff_t>(Channel * Level.Ring * 2),
                  Ring * 2, Level.MinMax.begin() + static_cast<std::ptrdiff_t>(Channel * Ring * 2));
    Level.Ring = Ring;
    Level.MinMax.resize(Channels * Ring * 2);
  }
  FTimesUs.resize(Capacity);
  FUtcMs.resize(Capacity);
  FBreaks.resize(Capacity);
  FCapacity = Capacity;
  FEndSlot = FEnd == Capacity ? 0 : static_cast<size_t>(FEnd);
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
  return ValueOf(static_cast<size_t>(Channel), Scan);
}

float TScanHistory::ValueOf(size_t Channel, uint64_t Scan) const {
  if (Scan >= FGatheredFrom)
    return FGathered[static_cast<size_t>(Scan & (BlockLength - 1)) *
                         static_cast<size_t>(FChannels) +
                     Channel];
  return SeriesData()[Channel * FStride + SlotOf(Scan)];
}

uint64_t TScanHistory::LowerBound(int64_t TimeUs) const { return LowerBoundFrom(FFirst, TimeUs); }

// Steps of 1, 2, 4... from Start, then halves: a column's end is near its start, so the search
// stays near it too.
uint64_t TScanHistory::LowerBoundFrom(uint64_t Start, int64_t TimeUs) const {
  const int64_t* Times = FTimesUs.data();
  const auto Before = [&](size_t Offset) { return Times[Wrap(FFirstSlot + Offset)] < TimeUs; };
  size_t High = Size();
  size_t Low = static_cast<size_t>(std::clamp(Start, FFirst, FEnd) - FFirst);
  for (size_t Step = 1; Low < High; Step *= 2) {
    const size_t Probe = Low + std::min(Step, High - Low) - 1;
    if (!Before(Probe)) {
      High = Probe;
      break;
    }
    Low = Probe + 1;
  }
  while (Low < High) {
    const size_t Middle = Low + (High - Low) / 2;
    if (Before(Middle))
      Low = Middle + 1;
    else
      High = Middle;
  }
  return FFirst + Low;
}

// A column often holds as many scans as the one before, so Guess is checked first: two probes
// then find the bound.
uint64_t TScanHistory::LowerBoundNear(uint64_t Start, uint64_t Guess, int64_t TimeUs) const {
  const uint64_t Low = std::clamp(Start, FFirst, FEnd);
  if (Guess > Low && Guess < FEnd) {
    if (FTimesUs[SlotOf(Guess - 1)] < TimeUs) {
      if (FTimesUs[SlotOf(Guess)] >= TimeUs) return Guess;
      return LowerBoundFrom(Guess + 1, TimeUs);
    }
  }
  return LowerBoundFrom(Low, TimeUs);
}

void TScanHistory::Envelope(int Channel, int64_t From, int64_t To, int Columns,
                            std::span<TEnvelopeColumn> Out) const {
  Envelopes(std::span<const int>(&Channel, 1), From, To, Columns,
            std::span<const std::span<TEnvelopeColumn>>(&Out, 1));
}

void TScanHistory::Envelopes(std::span<const int> Channels, int64_t From, int64_t To, int Columns,
                             std::span<const std::span<TEnvelopeColumn>> Out) const {
  if (Columns <= 0) return;
  const size_t Count = static_cast<size_t>(Columns);
  if (Out.size() < Channels.size())
    throw std::invalid_argument("envelopes of " + std::to_string(Channels.size()) +
                                " channels into " + std::to_string(Out.size()));
  for (size_t Trace = 0; Trace < Channels.size(); ++Trace)
    if (Out[Trace].size() < Count)
      throw std::invalid_argument("room for " + std::to_string(Out[Trace].size()) + " of " +
                                  std::to_string(Columns) + " envelope columns");
  if (Channels.empty()) return;
  // The columns' scans and breaks go to the first channel's entries, and from there to the
  // others'.
  const std::span<TEnvelopeColumn> Bounds = Out[0];
  uint64_t Begin = LowerBound(From);
  if (From >= To) {
    for (size_t Column = 0; Column < Count; ++Column) {
      Bounds[Column] = TEnvelopeColumn{};
      Bounds[Column].Begin = Bounds[Column].End = Begin;
    }
  } else {
    // Column C starts at From + ceil(C * Span / Columns) = From + C * Whole + ceil(C * Rest /
    // Columns): C * Whole <= Span and C * Rest < Columns^2 < 2^62, so nothing overflows, and the
    // sum stays in [From, To] however far apart From and To are.
    const uint64_t Span = static_cast<uint64_t>(To) - static_cast<uint64_t>(From);
    const uint64_t Whole = Span / Count;
    const uint64_t Rest = Span % Count;
    uint64_t Width = 0;  // the scans of the column before
    for (size_t Column = 0; Column < Count; ++Column) {
      const uint64_t Next = Column + 1;
      const uint64_t Offset = Next * Whole + (Next * Rest + Count - 1) / Count;
      const uint64_t End = LowerBoundNear(
          Begin, Begin + Width, static_cast<int64_t>(static_cast<uint64_t>(From) + Offset));
      TEnvelopeColumn& Entry = Bounds[Column];
      Entry = TEnvelopeColumn{};
      Entry.Begin = Begin;
      Entry.End = End;
      if (Begin < End) Entry.BreakBefore = FBreaks[SlotOf(Begin)] != 0;
      Width = End - Begin;
      Begin = End;
    }
  }
  for (size_t Trace = 0; Trace < Channels.size(); ++Trace) {
    const std::span<TEnvelopeColumn> Entries = Out[Trace];
    const int Channel = Channels[Trace];
    if (Trace > 0)
      for (size_t Column = 0; Column < Count; ++Column) {
        TEnvelopeColumn& Entry = Entries[Column];
        Entry = TEnvelopeColumn{};
        Entry.Begin = Bounds[Column].Begin;
        Entry.End = Bounds[Column].End;
        Entry.BreakBefore = Bounds[Column].BreakBefore;
      }
    if (!ValidChannel(Channel)) continue;
    // A long history's columns begin and end far apart in the series: the readings at the ends
    // of a column some way ahead are asked for while this one is folded, so they are in the
    // cache when their turn comes.
    const size_t Series = static_cast<size_t>(Channel);
    const float* Readings = SeriesData() + Series * FStride;
    constexpr size_t Ahead = 8;
    for (size_t Column = 0; Column < Count; ++Column) {
      if (Column + Ahead < Count) {
        const TEnvelopeColumn& Later = Entries[Column + Ahead];
        if (Later.HasScans() && Later.End <= FGatheredFrom && Later.End - Later.Begin > ShortSpan) {
          if (FCapacity % BlockLength == 0) {
            // Scan S at slot S % Capacity: the two lines of the block of its last scan hold its
            // end and the start of the column after it, whose own start came with the column
            // before.
            const size_t Block = SlotOf(Later.End - 1) & ~(BlockLength - 1);
            Prefetch(Readings + Block);
            Prefetch(Readings + Block + LineFloats);
          } else {
            for (const uint64_t Scan : {Later.Begin, Later.Begin + BlockLength / 2, Later.End - 1,
                                        Later.End - 1 - BlockLength / 2})
              Prefetch(Readings + SlotOf(Scan));
          }
        }
      }
      TEnvelopeColumn& Entry = Entries[Column];
      if (Entry.HasScans()) {
        Entry.First = ValueOf(Series, Entry.Begin);
        Entry.Last = ValueOf(Series, Entry.End - 1);
        Extremes(Channel, Entry.Begin, Entry.End, Entry.Min, Entry.Max);
      }
    }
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
  if (End - Begin <= ShortSpan) {
    ScanLevel(Channel, 0, Begin, End, Min, Max);
    return;
  }
  for (size_t Level = 0;; ++Level) {
    if (Level == FLevels.size()) {
      ScanLevel(Channel, Level, Begin, End, Min, Max);
      return;
    }
    const unsigned Shift = FLevels[Level].Shift;
    const uint64_t Length = uint64_t{1} << Shift;
    const uint64_t Up = ((Begin + Length - 1) >> Shift) << Shift;
    const uint64_t Down = (End >> Shift) << Shift;
    if (Up >= Down) {
      ScanLevel(Channel, Level, Begin, End, Min, Max);
      return;
    }
    ScanLevel(Channel, Level, Begin, Up, Min, Max);
    ScanLevel(Channel, Level, Down, End, Min, Max);
    Begin = Up;
    End = Down;
  }
}

void TScanHistory::ScanLevel(int Channel, size_t Level, uint64_t Begin, uint64_t End, float& Min,
                             float& Max) const {
  if (Begin >= End) return;
  if (Level == 0) {
    // The ring up to the block being gathered, then that block.
    const uint64_t Split = std::clamp(FGatheredFrom, Begin, End);
    const float* Series = SeriesData() + static_cast<size_t>(Channel) * FStride;
    const size_t Count = static_cast<size_t>(Split - Begin);
    const size_t Start = Count ? SlotOf(Begin) : 0;
    const size_t Head = std::min(Count, FCapacity - Start);
    FoldReadings(Series + Start, Head, Min, Max);
    FoldReadings(Series, Count - Head, Min, Max);
    for (uint64_t Scan = Split; Scan < End; ++Scan)
      Fold(ValueOf(static_cast<size_t>(Channel), Scan), Min, Max);
    return;
  }
  const TLevel& Blocks = FLevels[Level - 1];
  const size_t Count = static_cast<size_t>((End - Begin) >> Blocks.Shift);
  // Block B is at B % Ring, and the block the history's end is in at Next: counted back from
  // there, without a 64-bit division. A block in use lies within the held scans, at most Ring
  // blocks back.
  const size_t Back = static_cast<size_t>((FEnd >> Blocks.Shift) - (Begin >> Blocks.Shift));
  const size_t Start = Blocks.Next >= Back ? Blocks.Next - Back : Blocks.Next + Blocks.Ring - Back;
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
  for (uint64_t Scan = Begin; Scan < End; ++Scan) {
    const float Value = ValueOf(static_cast<size_t>(Channel), Scan);
    if (IsUnwritten(Value))
      Stats.AddUnwritten();
    else
      Stats.Add(static_cast<double>(Value));
  }
  return Stats;
}

size_t TScanHistory::Bytes() const {
  size_t Total = FReadings.capacity() * sizeof(float) + FTimesUs.capacity() * sizeof(int64_t) +
                 FUtcMs.capacity() * sizeof(int64_t) + FBreaks.capacity() +
                 FGathered.capacity() * sizeof(float);
  for (const TLevel& Level : FLevels) Total += Level.MinMax.capacity() * sizeof(float);
  return Total + FLevels.capacity() * sizeof(TLevel) + sizeof(*this);
}
