#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunningStats.h"
#include "ScanHistory.h"
#include "WrittenChannels.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int64_t Lowest = std::numeric_limits<int64_t>::min();
constexpr int64_t Highest = std::numeric_limits<int64_t>::max();
constexpr float FloatMax = std::numeric_limits<float>::max();
// Four channels that the history moves together where the processor can, and two on their own.
constexpr int TestChannels = 6;
const TWrittenChannels AllWritten = TWrittenChannels::All();

// A reading as the tests give it: empty for one the board left unwritten.
using TRaw = std::optional<double>;
constexpr TRaw Unwritten;
// What an unwritten channel holds in the readings handed on: a plain value, so that only the
// mask can make it a gap.
constexpr double UnwrittenHolds = 42.0;

bool SameBits(float A, float B) { return std::bit_cast<uint32_t>(A) == std::bit_cast<uint32_t>(B); }

// floor(A * B / C) for C > 0, by long division of the 96-bit product, one bit at a time: another
// road to the column rule than the history's own.
uint64_t MulDivFloor(uint64_t A, uint32_t B, uint64_t C) {
  if (B == 0 || A <= std::numeric_limits<uint64_t>::max() / B) return A * B / C;
  const uint64_t Low = (A & 0xffffffffu) * B;
  const uint64_t High = (A >> 32) * B + (Low >> 32);  // the product is High:Low's low 32 bits
  const uint32_t Limbs[3] = {static_cast<uint32_t>(High >> 32), static_cast<uint32_t>(High),
                             static_cast<uint32_t>(Low)};
  uint64_t Quotient = 0, Remainder = 0;
  for (int Bit = 95; Bit >= 0; --Bit) {
    const bool Carry = (Remainder >> 63) != 0;
    Remainder = (Remainder << 1) | ((Limbs[2 - Bit / 32] >> (Bit % 32)) & 1u);
    Quotient <<= 1;
    if (Carry || Remainder >= C) {
      Remainder -= C;
      Quotient |= 1;
    }
  }
  return Quotient;
}

// Every scan appended, beside the history, with the plain rules: times held at the newest, the
// newest Capacity scans held.
class TModel {
 public:
  TModel(int Channels, size_t Capacity) : History(Channels, Capacity), FCapacity(Capacity) {}

  void Append(int64_t TimeUs, int64_t UtcMs, const std::vector<TRaw>& Readings,
              bool Break = false) {
    std::vector<double> Values(Readings.size());
    TWrittenChannels Written;
    for (size_t Channel = 0; Channel < Readings.size(); ++Channel) {
      Values[Channel] = Readings[Channel].value_or(UnwrittenHolds);
      Written.Set(static_cast<int>(Channel), Readings[Channel].has_value());
    }
    History.Append(TimeUs, UtcMs, Values, Written, Break);
    if (!Times.empty()) TimeUs = std::max(TimeUs, Times.back());
    Times.push_back(TimeUs);
    Breaks.push_back(Break);
    Raw.push_back(Readings);
  }

  uint64_t First() const { return Times.size() > FCapacity ? Times.size() - FCapacity : 0; }
  uint64_t End() const { return Times.size(); }
  int64_t TimeOf(uint64_t Scan) const { return Times[static_cast<size_t>(Scan)]; }
  TRaw RawReading(uint64_t Scan, int Channel) const {
    return Raw[static_cast<size_t>(Scan)][static_cast<size_t>(Channel)];
  }
  float Kept(uint64_t Scan, int Channel) const {
    const TRaw Reading = RawReading(Scan, Channel);
    return Reading ? TScanHistory::Kept(*Reading) : TScanHistory::UnwrittenValue();
  }

  void Extremes(int Channel, uint64_t Begin, uint64_t End, float& Min, float& Max) const {
    Min = std::numeric_limits<float>::infinity();
    Max = -Min;
    for (uint64_t Scan = std::max(Begin, First()); Scan < std::min(End, this->End()); ++Scan) {
      const float Value = Kept(Scan, Channel);
      if (std::isnan(Value)) continue;
      Min = std::min(Min, Value);
      Max = std::max(Max, Value);
    }
  }

  // Column C holds the held scans with floor((T - From) * Columns / (To - From)) == C.
  std::vector<TEnvelopeColumn> Envelope(int Channel, int64_t From, int64_t To, int Columns) const {
    const uint64_t Span = static_cast<uint64_t>(To) - static_cast<uint64_t>(From);
    // The first held scan at or after each column's start; Columns stands for To.
    std::vector<uint64_t> Starts(static_cast<size_t>(Columns) + 1, End());
    size_t Next = 0;
    for (uint64_t Scan = First(); Scan < End() && Next < Starts.size(); ++Scan) {
      const int64_t Time = TimeOf(Scan);
      if (Time < From) continue;
      const uint64_t Column =
          Time >= To ? static_cast<uint64_t>(Columns)
                     : MulDivFloor(static_cast<uint64_t>(Time) - static_cast<uint64_t>(From),
                                   static_cast<uint32_t>(Columns), Span);
      while (Next <= Column) Starts[Next++] = Scan;
    }
    std::vector<TEnvelopeColumn> Out(static_cast<size_t>(Columns));
    for (size_t C = 0; C < Out.size(); ++C) {
      TEnvelopeColumn& Entry = Out[C];
      Entry.Begin = Starts[C];
      Entry.End = Starts[C + 1];
      if (!Entry.HasScans()) continue;
      Extremes(Channel, Entry.Begin, Entry.End, Entry.Min, Entry.Max);
      Entry.First = Kept(Entry.Begin, Channel);
      Entry.Last = Kept(Entry.End - 1, Channel);
      Entry.BreakBefore = Breaks[static_cast<size_t>(Entry.Begin)];
    }
    return Out;
  }

  TScanHistory History;
  std::vector<int64_t> Times;
  std::vector<bool> Breaks;
  std::vector<std::vector<TRaw>> Raw;

 private:
  size_t FCapacity;
};

testing::AssertionResult SameColumns(const std::vector<TEnvelopeColumn>& Actual,
                                     const std::vector<TEnvelopeColumn>& Expected) {
  if (Actual.size() != Expected.size())
    return testing::AssertionFailure() << Actual.size() << " columns, not " << Expected.size();
  for (size_t C = 0; C < Actual.size(); ++C) {
    const TEnvelopeColumn &A = Actual[C], &E = Expected[C];
    if (A.Begin != E.Begin || A.End != E.End || A.Min != E.Min || A.Max != E.Max ||
        !SameBits(A.First, E.First) || !SameBits(A.Last, E.Last) || A.BreakBefore != E.BreakBefore)
      return testing::AssertionFailure()
             << "column " << C << ": [" << A.Begin << ", " << A.End << ") min " << A.Min << " max "
             << A.Max << " first " << A.First << " last " << A.Last << " break " << A.BreakBefore
             << ", expected [" << E.Begin << ", " << E.End << ") min " << E.Min << " max " << E.Max
             << " first " << E.First << " last " << E.Last << " break " << E.BreakBefore;
  }
  return testing::AssertionSuccess();
}

TEST(ScanHistory, KeepsAReadingAsTheNearestFloatAndAGapAsNaN) {
  struct TCase {
    TRaw Reading;
    float Kept;
  };
  const TCase Cases[] = {{1.5, 1.5f},
                         {0.1, 0.1f},
                         {-9.998, -9.998f},
                         {42.0, 42.0f},  // the preset's number, written: a value
                         {std::nextafter(42.0, 0.0), 42.0f},
                         {1e300, FloatMax},
                         {-1e300, -FloatMax},
                         {Unwritten, std::numeric_limits<float>::quiet_NaN()},
                         {NaN, std::numeric_limits<float>::quiet_NaN()},
                         {Inf, std::numeric_limits<float>::quiet_NaN()},
                         {-Inf, std::numeric_limits<float>::quiet_NaN()}};
  TModel Model(1, 4);
  for (const TCase& Case : Cases) {
    Model.Append(0, 0, {Case.Reading});
    const float Held = Model.History.Reading(Model.History.EndScan() - 1, 0);
    if (std::isnan(Case.Kept))
      EXPECT_TRUE(std::isnan(Held)) << Case.Reading.value_or(-1);
    else
      EXPECT_TRUE(SameBits(Held, Case.Kept)) << *Case.Reading << " kept as " << Held;
    if (Case.Reading) {
      const float Direct = TScanHistory::Kept(*Case.Reading);
      EXPECT_TRUE(std::isnan(Case.Kept) ? std::isnan(Direct) : SameBits(Direct, Case.Kept));
    } else {
      EXPECT_TRUE(SameBits(Held, TScanHistory::UnwrittenValue()));
    }
  }
}

// Every lane of the four moved together, the ring straight and the block gathered first, and
// channels past the mask: only a clear bit makes a gap, whatever the reading holds.
TEST(ScanHistory, TheMaskAloneMakesAGap) {
  for (const size_t Capacity : {size_t{5}, size_t{40}}) {
    SCOPED_TRACE(Capacity);
    constexpr int Channels = TWrittenChannels::Size + 3;
    TScanHistory History(Channels, Capacity);
    const std::vector<double> Readings(Channels, 42.0);
    TWrittenChannels Written = TWrittenChannels::All();
    for (int Channel = 0; Channel < TWrittenChannels::Size; ++Channel)
      if (Channel % 5 == 1 || Channel % 9 == 4) Written.Set(Channel, false);
    for (int Scan = 0; Scan < 40; ++Scan) History.Append(Scan, 0, Readings, Written);
    const std::vector<unsigned char> Flags = {0, 1, 0};
    History.Append(40, 0, std::vector<double>{42.0, 42.0, 42.0}, Flags);
    for (int Channel = 0; Channel < Channels; ++Channel) {
      const bool Value = Written.Test(Channel);
      const uint64_t Last = History.EndScan() - 2;
      EXPECT_EQ(std::isnan(History.Reading(Last, Channel)), !Value) << Channel;
      if (Value) {
        EXPECT_EQ(History.Reading(Last, Channel), 42.0f) << Channel;
      }
      const TRunningStats Stats = History.Statistics(Channel, 0, 40);
      const uint64_t Held = Last + 1 - History.FirstScan();
      EXPECT_EQ(Stats.Count(), Value ? Held : 0u) << Channel;
      EXPECT_EQ(Stats.Unwritten(), Value ? 0u : Held) << Channel;
      EXPECT_EQ(Stats.NonFinite(), 0u) << Channel;
    }
    // A recording's row: its flags alone say which field was empty.
    EXPECT_EQ(History.Reading(History.EndScan() - 1, 0), 42.0f);
    EXPECT_TRUE(std::isnan(History.Reading(History.EndScan() - 1, 1)));
    EXPECT_EQ(History.Reading(History.EndScan() - 1, 2), 42.0f);
    EXPECT_TRUE(std::isnan(History.Reading(History.EndScan() - 1, 3)));  // beyond the row
  }
}

TEST(ScanHistory, HoldsTheNewestScansNumberedSinceTheStart) {
  TScanHistory History(3, 5);
  for (int Scan = 0; Scan < 8; ++Scan)
    History.Append(Scan * 1000, 1'700'000'000'000 + Scan,
                   std::vector<double>{1.0 * Scan, -1.0 * Scan, 0.5}, AllWritten, Scan == 4);
  EXPECT_EQ(History.FirstScan(), 3u);
  EXPECT_EQ(History.EndScan(), 8u);
  EXPECT_EQ(History.Size(), 5u);
  for (uint64_t Scan = 3; Scan < 8; ++Scan) {
    EXPECT_EQ(History.TimeUs(Scan), static_cast<int64_t>(Scan) * 1000);
    EXPECT_EQ(History.UtcMs(Scan), 1'700'000'000'000 + static_cast<int64_t>(Scan));
    EXPECT_EQ(History.BreakBefore(Scan), Scan == 4);
    EXPECT_EQ(History.Reading(Scan, 0), static_cast<float>(Scan));
    EXPECT_EQ(History.Reading(Scan, 1), -static_cast<float>(Scan));
  }
  // Dropped and future scans and channels that do not exist read as gaps.
  EXPECT_TRUE(std::isnan(History.Reading(2, 0)));
  EXPECT_TRUE(std::isnan(History.Reading(8, 0)));
  EXPECT_TRUE(std::isnan(History.Reading(5, 3)));
  EXPECT_TRUE(std::isnan(History.Reading(5, -1)));

  // A time going back is held at the newest.
  History.Append(10, 0, std::vector<double>{1.0, 2.0, 3.0}, AllWritten);
  EXPECT_EQ(History.TimeUs(8), 7000);
  EXPECT_EQ(History.LowerBound(7000), 7u);
  EXPECT_EQ(History.LowerBound(7001), 9u);

  History.Clear();
  EXPECT_TRUE(History.Empty());
  // A recording's row, with a flag per value for an empty field.
  History.Append(-5, 0, std::vector<double>{2.5, 2.5, 42.0}, std::vector<unsigned char>{0, 1, 0});
  EXPECT_EQ(History.FirstScan(), 0u);
  EXPECT_EQ(History.EndScan(), 1u);
  EXPECT_EQ(History.TimeUs(0), -5);  // nothing before it to hold it back
  EXPECT_EQ(History.Reading(0, 0), 2.5f);
  EXPECT_EQ(History.Statistics(1, Lowest, Highest).Unwritten(), 1u);
  // A value of 42 in a unit is a value, in the figures too.
  EXPECT_EQ(History.Reading(0, 2), 42.0f);
  EXPECT_EQ(History.Statistics(2, Lowest, Highest).Count(), 1u);
  EXPECT_EQ(History.Statistics(2, Lowest, Highest).Mean(), 42.0);
}

// Whether a scan goes straight to the ring or is first gathered with the rest of its block.
TEST(ScanHistory, AShortScanLeavesItsLastChannelsUnwrittenAndALongOneIsCutShort) {
  for (const size_t Capacity : {size_t{5}, size_t{40}}) {
    SCOPED_TRACE(Capacity);
    TScanHistory History(3, Capacity);
    for (int Scan = 0; Scan < 45; ++Scan) {
      if (Scan % 3 == 0)
        History.Append(Scan, 0, std::vector<double>{0.5 * Scan}, AllWritten);
      else
        History.Append(Scan, 0, std::vector<double>{0.5 * Scan, 2.0, 3.0, 4.0}, AllWritten);
    }
    uint64_t Short = 0;
    for (uint64_t Scan = History.FirstScan(); Scan < History.EndScan(); ++Scan) {
      Short += Scan % 3 == 0;
      EXPECT_EQ(History.Reading(Scan, 0), 0.5f * static_cast<float>(Scan));
      EXPECT_EQ(std::isnan(History.Reading(Scan, 2)), Scan % 3 == 0) << Scan;
    }
    const TRunningStats Stats = History.Statistics(2, Lowest, Highest);
    EXPECT_EQ(Stats.Unwritten(), Short);
    EXPECT_EQ(Stats.Max(), 3.0);
  }
}

// The newest readings are the least, so a dropped scan that slipped into a block's extremes
// would show as a greater maximum.
TEST(ScanHistory, ExtremesNeverIncludeDroppedScans) {
  for (const size_t Capacity : {size_t{1}, size_t{40}, size_t{100}, size_t{1100}, size_t{2100}}) {
    TScanHistory History(1, Capacity);
    const int Scans = static_cast<int>(3 * Capacity + 17);
    for (int Scan = 0; Scan < Scans; ++Scan)
      History.Append(Scan, 0, std::vector<double>{-static_cast<double>(Scan)}, AllWritten);
    const uint64_t First = History.FirstScan(), End = History.EndScan();
    ASSERT_EQ(End - First, Capacity);
    for (uint64_t Begin = 0; Begin < End; Begin += Begin < First ? 7 : 1) {
      float Min = 0, Max = 0;
      History.Extremes(0, Begin, End, Min, Max);
      EXPECT_EQ(Max, -static_cast<float>(std::max(Begin, First))) << Capacity << " " << Begin;
      EXPECT_EQ(Min, -static_cast<float>(End - 1)) << Capacity << " " << Begin;
    }
    float Min = 0, Max = 0;
    History.Extremes(0, End, End + 10, Min, Max);
    EXPECT_GT(Min, Max);
  }
}

struct TEnvelopeCase {
  const char* Name;
  size_t Capacity;
  int Scans;
  int64_t (*Time)(int Scan);
  TRaw (*Reading)(int Scan, int Channel);
  bool (*Break)(int Scan);
  int64_t From, To;
  int Columns;
};

TRaw Wave(int Scan, int Channel) {
  return std::sin(Scan * 0.37 + Channel) * 5.0 + (Scan % 7) * 0.125;
}
TRaw Gappy(int Scan, int Channel) {
  if (Scan % 7 == 0) return Unwritten;
  if (Scan % 11 == 0) return NaN;
  if (Scan % 13 == 0) return Inf;
  if (Scan % 17 == 0) return -Inf;
  return Wave(Scan, Channel);
}
bool NoBreak(int) { return false; }

const TEnvelopeCase EnvelopeCases[] = {
    {"ScansWithinOneColumn", 100, 10, [](int S) { return int64_t{1000} + S; }, Wave, NoBreak, 0,
     1'000'000, 8},
    {"MoreColumnsThanScans", 100, 7, [](int S) { return int64_t{1000} * S; }, Wave, NoBreak, 0,
     7000, 50},
    {"ColumnsOfOneMicrosecond", 100, 60, [](int S) { return int64_t{S} / 3; }, Wave, NoBreak, 3, 17,
     14},
    {"SpanOverDroppedScans", 50, 200, [](int S) { return int64_t{100} * S; },
     [](int S, int) -> TRaw { return 1000.0 - S; }, NoBreak, 0, 20000, 7},
    {"Gaps", 300, 300, [](int S) { return int64_t{10} * S; }, Gappy, NoBreak, 0, 3000, 20},
    {"AllGapColumns", 300, 300, [](int S) { return int64_t{10} * S; },
     [](int S, int C) {
       return S >= 100 && S < 200 ? (S % 2 ? TRaw(NaN) : Unwritten) : Wave(S, C);
     },
     NoBreak, 0, 3000, 30},
    {"Breaks", 200, 200, [](int S) { return int64_t{10} * S; }, Wave,
     [](int S) { return S % 25 == 0 || S == 77; }, 0, 2000, 16},
    {"TheWholeTimeRange", 200, 128,
     [](int S) {
       return static_cast<int64_t>(static_cast<uint64_t>(Lowest) + (uint64_t{1} << 57) * S);
     },
     Wave, NoBreak, Lowest, Highest, 37},
    {"NegativeTimes", 200, 150, [](int S) { return int64_t{-1'000'000} + 997 * S; }, Wave, NoBreak,
     -1'000'003, -850'001, 11},
    {"AtTheTopOfTheRange", 200, 100, [](int S) { return Highest - (100 - S) * 1000; }, Gappy,
     NoBreak, Highest - 200'000, Highest, 9},
    {"UnalignedFromAndTo", 200, 100, [](int S) { return int64_t{1000} * S; }, Wave, NoBreak, 1234,
     98'765, 13},
    {"OutsideTheScans", 200, 100, [](int S) { return int64_t{1000} * S; }, Wave, NoBreak, -5000,
     500'000, 10},
    {"EqualAndBackwardTimes", 200, 200,
     [](int S) { return S % 10 == 9 ? int64_t{0} : int64_t{100} * (S / 5); }, Wave, NoBreak, 0,
     4000, 23},
    {"WrappedRingOfUnevenBlocks", 1100, 5000, [](int S) { return int64_t{10} * S; }, Gappy,
     [](int S) { return S % 999 == 0; }, 0, 50'000, 3},
    {"LiveSizedRing", TScanHistory::LiveScans, 130'000, [](int S) { return int64_t{10'000} * S; },
     Wave, NoBreak, 0, 1'300'000'000, 800},
};

// Named by its case, for the test lists.
void PrintTo(const TEnvelopeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class EnvelopeTable : public testing::TestWithParam<TEnvelopeCase> {};

TEST_P(EnvelopeTable, EqualsTheColumnsOfTheRawReadings) {
  const TEnvelopeCase& Case = GetParam();
  TModel Model(TestChannels, Case.Capacity);
  for (int Scan = 0; Scan < Case.Scans; ++Scan) {
    std::vector<TRaw> Readings(TestChannels);
    for (int Channel = 0; Channel < TestChannels; ++Channel)
      Readings[static_cast<size_t>(Channel)] = Case.Reading(Scan, Channel);
    Model.Append(Case.Time(Scan), Scan, Readings, Case.Break(Scan));
  }
  for (int Channel = 0; Channel < TestChannels; ++Channel)
    EXPECT_TRUE(SameColumns(Model.History.Envelope(Channel, Case.From, Case.To, Case.Columns),
                            Model.Envelope(Channel, Case.From, Case.To, Case.Columns)))
        << "channel " << Channel;
}

INSTANTIATE_TEST_SUITE_P(ScanHistory, EnvelopeTable, testing::ValuesIn(EnvelopeCases),
                         [](const testing::TestParamInfo<TEnvelopeCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// A history filled at random: times that stand still or jump, gaps and breaks, the ring wrapped
// three times and a half.
TModel RandomModel(size_t Capacity, int Channels, std::mt19937_64& Random) {
  TModel Model(Channels, Capacity);
  std::uniform_int_distribution<int> Percent(0, 99);
  std::uniform_int_distribution<int64_t> Step(1, 20'000);
  std::uniform_int_distribution<int> Steps(-4096, 4096);
  int64_t Time = -1'000'000'000;
  std::vector<TRaw> Readings(static_cast<size_t>(Channels));
  for (size_t Scan = 0; Scan < Capacity * 7 / 2; ++Scan) {
    const int Roll = Percent(Random);
    Time += Roll < 10 ? 0 : Step(Random);
    for (TRaw& Reading : Readings) {
      const int Kind = Percent(Random);
      Reading = Kind < 3 ? Unwritten
                         : TRaw(Kind < 5   ? NaN
                                : Kind < 6 ? -Inf
                                           : Steps(Random) / 64.0);
    }
    Model.Append(Time, static_cast<int64_t>(Scan), Readings, Roll >= 97);
  }
  return Model;
}

TEST(ScanHistory, EnvelopesAndExtremesOfAWrappedRingMatchTheRawReadings) {
  std::mt19937_64 Random(20240611);
  for (const size_t Capacity : {size_t{1000}, size_t{1100}, size_t{5000}, size_t{40'000}}) {
    SCOPED_TRACE(Capacity);
    const TModel Model = RandomModel(Capacity, TestChannels, Random);
    const TScanHistory& History = Model.History;
    const uint64_t First = History.FirstScan(), End = History.EndScan();
    const int64_t Oldest = Model.TimeOf(First), Newest = Model.TimeOf(End - 1);

    std::uniform_int_distribution<uint64_t> Scan(First > 40 ? First - 40 : 0, End + 5);
    for (int Query = 0; Query < 400; ++Query) {
      uint64_t Begin = Scan(Random), Stop = Scan(Random);
      if (Begin > Stop) std::swap(Begin, Stop);
      float Min = 0, Max = 0, ExpectedMin = 0, ExpectedMax = 0;
      History.Extremes(Query % TestChannels, Begin, Stop, Min, Max);
      Model.Extremes(Query % TestChannels, Begin, Stop, ExpectedMin, ExpectedMax);
      ASSERT_EQ(Min, ExpectedMin) << "[" << Begin << ", " << Stop << ")";
      ASSERT_EQ(Max, ExpectedMax) << "[" << Begin << ", " << Stop << ")";
    }

    std::uniform_int_distribution<int64_t> Time(Oldest - 50'000, Newest + 50'000);
    std::uniform_int_distribution<int> Columns(1, 900);
    for (int Query = 0; Query < 60; ++Query) {
      int64_t From = Time(Random), To = Time(Random);
      if (From > To) std::swap(From, To);
      if (From == To) ++To;
      const int Count = Columns(Random);
      ASSERT_TRUE(SameColumns(History.Envelope(Query % TestChannels, From, To, Count),
                              Model.Envelope(Query % TestChannels, From, To, Count)))
          << From << " " << To << " " << Count;
      uint64_t Expected = First;
      while (Expected < End && Model.TimeOf(Expected) < From) ++Expected;
      ASSERT_EQ(History.LowerBound(From), Expected) << From;
    }
  }
}

// The live chart asks again only for the columns it scrolls in, by whole columns from the same
// origin; they must come out as they would in the whole view.
TEST(ScanHistory, ColumnsAskedForAloneEqualTheSameColumnsOfTheWholeView) {
  std::mt19937_64 Random(7);
  const TModel Model = RandomModel(5000, 1, Random);
  const int64_t Oldest = Model.TimeOf(Model.History.FirstScan());
  std::uniform_int_distribution<int64_t> Width(1, 20'000);
  std::uniform_int_distribution<int> Column(0, 49);
  for (int View = 0; View < 20; ++View) {
    const int64_t Step = Width(Random);
    const int64_t From = Oldest - Width(Random) * 10;
    constexpr int Columns = 50;
    const std::vector<TEnvelopeColumn> Whole =
        Model.History.Envelope(0, From, From + Columns * Step, Columns);
    for (int Part = 0; Part < 10; ++Part) {
      const int K = Column(Random);
      const int N = std::uniform_int_distribution<int>(1, Columns - K)(Random);
      const std::vector<TEnvelopeColumn> Some =
          Model.History.Envelope(0, From + K * Step, From + (K + N) * Step, N);
      ASSERT_TRUE(
          SameColumns(Some, std::vector<TEnvelopeColumn>(Whole.begin() + K, Whole.begin() + K + N)))
          << "step " << Step << " columns " << K << ".." << K + N;
    }
  }
}

TEST(ScanHistory, EnvelopeFillsOnlyTheColumnsAskedFor) {
  TScanHistory History(1, 10);
  for (int Scan = 0; Scan < 10; ++Scan)
    History.Append(Scan * 10, 0, std::vector<double>{1.0}, AllWritten);
  std::vector<TEnvelopeColumn> Out(3);
  EXPECT_THROW(History.Envelope(0, 0, 100, 4, Out), std::invalid_argument);
  // An empty or reversed window: every column empty where the window starts.
  History.Envelope(0, 55, 55, 3, Out);
  for (const TEnvelopeColumn& Column : Out) {
    EXPECT_EQ(Column.Begin, 6u);
    EXPECT_FALSE(Column.HasScans());
    EXPECT_FALSE(Column.HasReading());
  }
  EXPECT_TRUE(History.Envelope(0, 0, 100, 0).empty());
}

// The chart asks for the columns of all its traces at once: each must come out as that channel's
// own envelope, a channel named twice or none of the history's included.
TEST(ScanHistory, EnvelopesOfSeveralChannelsEqualEachChannelsOwn) {
  std::mt19937_64 Random(99);
  for (const size_t Capacity : {size_t{1100}, size_t{40'000}}) {
    SCOPED_TRACE(Capacity);
    const TModel Model = RandomModel(Capacity, TestChannels, Random);
    const int64_t Oldest = Model.TimeOf(Model.History.FirstScan());
    const int64_t Newest = Model.TimeOf(Model.History.EndScan() - 1);
    const std::vector<int> Channels = {5, 0, 3, 3, -1, TestChannels, 1};
    std::uniform_int_distribution<int64_t> Time(Oldest - 50'000, Newest + 50'000);
    std::uniform_int_distribution<int> Columns(1, 900);
    for (int Query = 0; Query < 30; ++Query) {
      int64_t From = Time(Random), To = Time(Random);
      if (From > To) std::swap(From, To);
      if (From == To) ++To;
      const int Count = Columns(Random);
      std::vector<std::vector<TEnvelopeColumn>> Out(Channels.size(),
                                                    std::vector<TEnvelopeColumn>(Count));
      const std::vector<std::span<TEnvelopeColumn>> Spans(Out.begin(), Out.end());
      Model.History.Envelopes(Channels, From, To, Count, Spans);
      for (size_t Trace = 0; Trace < Channels.size(); ++Trace) {
        const int Channel = Channels[Trace];
        std::vector<TEnvelopeColumn> Expected = Model.Envelope(0, From, To, Count);
        if (Channel < 0 || Channel >= TestChannels)
          for (TEnvelopeColumn& Column : Expected) {
            const TEnvelopeColumn Scans = Column;
            Column = TEnvelopeColumn{};
            Column.Begin = Scans.Begin;
            Column.End = Scans.End;
            Column.BreakBefore = Scans.BreakBefore;
          }
        else
          Expected = Model.Envelope(Channel, From, To, Count);
        ASSERT_TRUE(SameColumns(Out[Trace], Expected))
            << "channel " << Channel << " over " << From << " " << To << " " << Count;
      }
    }
  }
}

TEST(ScanHistory, EnvelopesRefuseTooLittleRoom) {
  TScanHistory History(2, 10);
  for (int Scan = 0; Scan < 10; ++Scan)
    History.Append(Scan * 10, 0, std::vector<double>{1.0, 2.0}, TWrittenChannels::All());
  std::vector<TEnvelopeColumn> A(4), B(3);
  const std::vector<int> Two = {0, 1};
  const std::vector<std::span<TEnvelopeColumn>> One = {A};
  EXPECT_THROW(History.Envelopes(Two, 0, 100, 4, One), std::invalid_argument);
  const std::vector<std::span<TEnvelopeColumn>> Short = {A, B};
  EXPECT_THROW(History.Envelopes(Two, 0, 100, 4, Short), std::invalid_argument);
  History.Envelopes(Two, 0, 100, 3, Short);
  EXPECT_EQ(B[2].Begin, 7u);
  EXPECT_EQ(B[2].End, 10u);
  EXPECT_EQ(B[2].Max, 2.0f);
  EXPECT_FALSE(A[3].HasScans());  // beyond the columns asked for: left as it was
}

void ExpectSameFigures(const TRunningStats& Actual, const TRunningStats& Expected) {
  EXPECT_EQ(Actual.Count(), Expected.Count());
  EXPECT_EQ(Actual.Unwritten(), Expected.Unwritten());
  EXPECT_EQ(Actual.NonFinite(), Expected.NonFinite());
  const auto Same = [](double A, double E) { return std::isnan(E) ? std::isnan(A) : A == E; };
  EXPECT_PRED2(Same, Actual.Min(), Expected.Min());
  EXPECT_PRED2(Same, Actual.Max(), Expected.Max());
  EXPECT_PRED2(Same, Actual.Last(), Expected.Last());
  // Within a few units in the last place, whatever the compiler fuses in the test's own copy.
  const auto Near = [](double A, double E) {
    if (std::isnan(E)) {
      EXPECT_TRUE(std::isnan(A));
    } else {
      EXPECT_DOUBLE_EQ(A, E);
    }
  };
  Near(Actual.Mean(), Expected.Mean());
  Near(Actual.SampleStdDev(), Expected.SampleStdDev());
  Near(Actual.PopulationStdDev(), Expected.PopulationStdDev());
}

// The random readings are whole 64ths, so the floats held are the readings themselves.
TEST(ScanHistory, StatisticsEqualTheRunningFiguresOfTheScansInTheWindow) {
  std::mt19937_64 Random(99);
  const TModel Model = RandomModel(1100, TestChannels, Random);
  const uint64_t First = Model.History.FirstScan(), End = Model.History.EndScan();
  std::uniform_int_distribution<int64_t> Time(Model.TimeOf(First) - 1000,
                                              Model.TimeOf(End - 1) + 1000);
  for (int Query = 0; Query < 40; ++Query) {
    int64_t From = Time(Random), To = Time(Random);
    if (From > To) std::swap(From, To);
    if (Query == 0) From = Lowest, To = Highest;
    SCOPED_TRACE(testing::Message() << From << " " << To);
    TRunningStats Expected;
    for (uint64_t Scan = First; Scan < End; ++Scan)
      if (Model.TimeOf(Scan) >= From && Model.TimeOf(Scan) < To) {
        if (const TRaw Reading = Model.RawReading(Scan, Query % TestChannels))
          Expected.Add(*Reading);
        else
          Expected.AddUnwritten();
      }
    ExpectSameFigures(Model.History.Statistics(Query % TestChannels, From, To), Expected);
  }
}

// A recording's history sized before its length is known, then made exact (or grown): the same
// in every query as one made that size at the start, and a ring like it afterwards, past its
// wrap. Sizes cross the levels' block lengths (32, 1024) both ways.
TEST(ScanHistory, AResizedHistoryEqualsOneMadeThatSize) {
  struct TCase {
    size_t Capacity, Scans, Resized;
  };
  const TCase Cases[] = {
      {100, 70, 70},      {5000, 1500, 1600}, {5000, 1500, 1500}, {2048, 1000, 1000},
      {40, 20, 20},       {40, 32, 33},       {31, 31, 2000},     {2000, 2000, 40000},
      {1100, 1024, 1024}, {10, 0, 0},         {64, 64, 64},       {3000, 2047, 2049},
  };
  std::mt19937_64 Random(7);
  std::uniform_int_distribution<int> Sixty4ths(-6400, 6400), Kind(0, 19);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Capacity << " " << Case.Scans << " " << Case.Resized);
    TScanHistory Resized(TestChannels, Case.Capacity), Made(TestChannels, Case.Resized);
    int64_t TimeUs = 0;
    const auto AppendBoth = [&] {
      std::vector<double> Values(TestChannels);
      std::vector<unsigned char> Flags(TestChannels);
      for (size_t Channel = 0; Channel < Values.size(); ++Channel) {
        const int Which = Kind(Random);
        Values[Channel] = Which == 0 ? NaN : Which == 1 ? Inf : Sixty4ths(Random) / 64.0;
        Flags[Channel] = Which == 2 ? 1 : 0;
      }
      TimeUs += Kind(Random) * 100 - 150;  // now and then back in time
      const bool Break = Kind(Random) == 3;
      Resized.Append(TimeUs, TimeUs / 1000, Values, Flags, Break);
      Made.Append(TimeUs, TimeUs / 1000, Values, Flags, Break);
    };
    const auto ExpectSame = [&] {
      ASSERT_EQ(Resized.Capacity(), Made.Capacity());
      ASSERT_EQ(Resized.FirstScan(), Made.FirstScan());
      ASSERT_EQ(Resized.EndScan(), Made.EndScan());
      for (uint64_t Scan = Made.FirstScan(); Scan < Made.EndScan(); ++Scan) {
        ASSERT_EQ(Resized.TimeUs(Scan), Made.TimeUs(Scan)) << Scan;
        ASSERT_EQ(Resized.UtcMs(Scan), Made.UtcMs(Scan)) << Scan;
        ASSERT_EQ(Resized.BreakBefore(Scan), Made.BreakBefore(Scan)) << Scan;
        for (int Channel = 0; Channel < TestChannels; ++Channel)
          ASSERT_TRUE(SameBits(Resized.Reading(Scan, Channel), Made.Reading(Scan, Channel)))
              << "scan " << Scan << " channel " << Channel;
      }
      if (Made.Empty()) return;
      const int64_t From = Made.TimeUs(Made.FirstScan()), To = Made.TimeUs(Made.EndScan() - 1) + 1;
      for (int Channel = 0; Channel < TestChannels; ++Channel) {
        for (const int Columns : {1, 7, 300})
          EXPECT_TRUE(SameColumns(Resized.Envelope(Channel, From, To, Columns),
                                  Made.Envelope(Channel, From, To, Columns)));
        float MinA, MaxA, MinB, MaxB;
        Resized.Extremes(Channel, Made.FirstScan(), Made.EndScan(), MinA, MaxA);
        Made.Extremes(Channel, Made.FirstScan(), Made.EndScan(), MinB, MaxB);
        EXPECT_EQ(MinA, MinB);
        EXPECT_EQ(MaxA, MaxB);
      }
    };
    // Made receives the same scans; only its capacity was right from the start.
    for (size_t Scan = 0; Scan < Case.Scans; ++Scan) AppendBoth();
    Resized.Resize(Case.Resized);
    ExpectSame();
    for (size_t Scan = 0; Scan < Case.Resized + 37; ++Scan) AppendBoth();
    ExpectSame();
  }
}

TEST(ScanHistory, ResizeRefusesTooFewSlotsAndARingThatDroppedScans) {
  TScanHistory History(2, 10);
  const std::vector<double> Values{1.0, 2.0};
  for (int Scan = 0; Scan < 6; ++Scan) History.Append(Scan, Scan, Values, AllWritten);
  EXPECT_THROW(History.Resize(5), std::invalid_argument);
  History.Resize(6);
  History.Append(6, 6, Values, AllWritten);  // scan 0 goes
  EXPECT_THROW(History.Resize(20), std::invalid_argument);
  EXPECT_EQ(History.FirstScan(), 1u);
  EXPECT_EQ(History.Reading(6, 1), 2.f);
}

}  // namespace
