#include "ChartMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t Far = std::int64_t{1} << 62;
constexpr std::int64_t Second = 1000000;

TEST(ChartMathValue, RoundsTheProductBeforeTheSum) {
  // 0.1 × 3 rounds to 0.30000000000000004 and leaves 2^-54 after the offset; fused into one
  // rounding it would leave half of that.
  EXPECT_EQ(ChartValue(0.1, -0.3, 3.0f), 0x1p-54);
  EXPECT_EQ(ChartValue(-2, 1, 0.5f), 0.0);
  EXPECT_EQ(ChartValue(1e300, 0, 1e10f), Inf);
}

TEST(ChartMathValueRow, RowsOfValues) {
  struct TCase {
    double Value, Lo, Hi;
    int Height;
    int Expected;
  };
  const TCase Cases[] = {
      {4, 0, 4, 5, 0},
      {0, 0, 4, 5, 4},
      {2.5, 0, 4, 5, 2},    // 1.5 + 0.5
      {1.5, 0, 4, 5, 3},    // 2.5 + 0.5: a half goes to the lower row
      {100, 0, 4, 5, -96},  // off the top, still its own row
      {-7, -10, 10, 201, 170},
      // Exactly half a row above the top: 0.05 × 10 rounds to 0.5 and the sum to 0. A product
      // fused with the sum leaves a trace below 0 and gives -1.
      {2.625, 0, 2.5, 11, 0},
      {1e300, 0, 4, 5, -RowLimit},
      {-1e300, 0, 4, 5, RowLimit},
      {Inf, 0, 4, 5, -RowLimit},
      {-Inf, 0, 4, 5, RowLimit},
      {1e300, 0, 4, 1, 0},  // one row: everything on it
      {Inf, 0, 4, 1, 0},
      {NaN, 0, 4, 5, RowLimit},
      {1, 4, 4, 5, RowLimit},  // not Lo < Hi
      {1, 4, 0, 5, RowLimit},
      {1, -DBL_MAX, DBL_MAX, 5, RowLimit},  // Hi - Lo not finite
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ValueRow(Case.Value, Case.Lo, Case.Hi, Case.Height), Case.Expected)
        << Case.Value << " over [" << Case.Lo << ", " << Case.Hi << "] on " << Case.Height;
}

// Doubles in their order as whole numbers, so a search can step between neighbours.
std::int64_t OrderOf(double Value) {
  const auto Bits = std::bit_cast<std::int64_t>(Value);
  return Bits >= 0 ? Bits : -(Bits & std::numeric_limits<std::int64_t>::max());
}
double OfOrder(std::int64_t Order) {
  return Order >= 0 ? std::bit_cast<double>(Order)
                    : std::bit_cast<double>(-Order | std::numeric_limits<std::int64_t>::min());
}

// The quick rows equal ValueRow where they can differ most: on both sides of every edge between
// two rows (the greatest value of the lower row, found by bisection over the doubles, and its
// neighbours), at exact halves, far off the range, and at every step of a 16-bit board's ±10 V
// converted to the trace's unit.
TEST(ChartMathValueRows, EqualValueRowAtEveryEdgeBetweenRows) {
  struct TRange {
    double Lo, Hi;
    int Height;
  };
  const TRange Ranges[] = {
      {0, 4, 5},          {-10, 10, 400},    {-1.5, 3.5, 400},       {0, 2.5, 11},
      {-7.25, 9.5, 1000}, {1e-9, 3e-9, 400}, {-2e300, 1e300, 400},   {1e6, 1e6 + 0.125, 397},
      {-0.3, 0.1, 2},     {0.1, 0.7, 3},     {-1e-300, 1e-300, 400}, {0, 4, 1},
      {4, 4, 5},          {4, 0, 5},         {-DBL_MAX, DBL_MAX, 5}, {0, 1e-310, 400},
  };
  const auto Check = [](const TValueRows& Rows, const TRange& Range, double Value) {
    ASSERT_EQ(Rows(Value), ValueRow(Value, Range.Lo, Range.Hi, Range.Height))
        << std::hexfloat << Value << " over [" << Range.Lo << ", " << Range.Hi << "] on "
        << std::dec << Range.Height;
  };
  for (const TRange& Range : Ranges) {
    const TValueRows Rows(Range.Lo, Range.Hi, Range.Height);
    for (const double Value :
         {NaN, Inf, -Inf, DBL_MAX, -DBL_MAX, 0.0, -0.0, Range.Lo, Range.Hi, 1e30, -1e30, 5e8, -5e8})
      Check(Rows, Range, Value);
    if (!(Range.Lo < Range.Hi) || !std::isfinite(Range.Hi - Range.Lo)) continue;
    // Edges a little beyond the chart too: rows -3 to Height + 2.
    const double Span = Range.Hi - Range.Lo;
    const std::int64_t Low = OrderOf(Range.Lo - Span), High = OrderOf(Range.Hi + Span);
    for (int Row = -3; Row <= Range.Height + 2; ++Row) {
      // The least value whose row is at most Row: rows fall as values grow.
      std::int64_t A = Low, B = High;
      if (ValueRow(OfOrder(B), Range.Lo, Range.Hi, Range.Height) > Row) continue;
      // Apart in unsigned arithmetic: the ends may lie further apart than an int64 reaches.
      const auto Apart = [&] {
        return static_cast<std::uint64_t>(B) - static_cast<std::uint64_t>(A);
      };
      while (Apart() > 1) {
        const std::int64_t Middle = A + static_cast<std::int64_t>(Apart() / 2);
        (ValueRow(OfOrder(Middle), Range.Lo, Range.Hi, Range.Height) <= Row ? B : A) = Middle;
      }
      for (std::int64_t Step = -3; Step <= 3; ++Step) Check(Rows, Range, OfOrder(B + Step));
    }
    // Values whose quick sum is a whole number and a half, and those whose sum is exactly whole.
    for (int Row = 0; Row < Range.Height; ++Row)
      for (const double Within : {0.0, 0.5, 0.25}) {
        const double Value = Range.Hi - (Row + Within) * Span / (Range.Height - 1);
        for (std::int64_t Step = -2; Step <= 2; ++Step)
          Check(Rows, Range, OfOrder(OrderOf(Value) + Step));
      }
  }
  // Every step of the board's 16-bit ±10 V, in volts and scaled to a unit, on autoscaled ranges
  // as the chart has them.
  struct TUnit {
    double Scale, Offset, Lo, Hi;
  };
  const TUnit Units[] = {{1, 0, -10.5, 10.5},
                         {1, 0, -2, 3},
                         {25, -50, -300, 200},
                         {-0.1, 0.25, -1, 2},
                         {1, 0, -0.0015, 0.0025}};
  for (const TUnit& Unit : Units)
    for (const int Height : {400, 401, 37}) {
      const TValueRows Rows(Unit.Lo, Unit.Hi, Height);
      for (int Code = 0; Code < 65536; ++Code) {
        const auto Volts = static_cast<float>(-10.0 + Code * (20.0 / 65536.0));
        Check(Rows, {Unit.Lo, Unit.Hi, Height}, ChartValue(Unit.Scale, Unit.Offset, Volts));
      }
    }
}

TEST(ChartMathJoinRow, StepsExactlyWithHalvesAwayFromZero) {
  struct TCase {
    std::int64_t Y0, Y1, C, C2, K, Expected;
  };
  const TCase Cases[] = {
      {4, 0, 0, 4, 1, 3},
      {4, 0, 0, 4, 4, 0},
      {4, 0, 0, 4, 0, 4},  // the start column
      {4, 1, 0, 2, 1, 2},  // 4 - 1.5
      {1, 4, 0, 2, 1, 3},  // 1 + 1.5
      {0, 1, 0, 3, 1, 0},  // 1/3
      {0, 2, 0, 3, 1, 1},  // 2/3
      {3, 3, -9, 9, 0, 3},
      {0, 10, -10, 10, 0, 5},    // from a column before the view
      {0, -5, -10, 10, -5, -1},  // -1.25
      // Rows and columns at their limits: products far beyond 64 bits.
      {0, RowLimit, -Far, Far, 0, RowLimit / 2},
      {0, -RowLimit, -Far, Far, 0, -RowLimit / 2},
      {-RowLimit, RowLimit, -Far, Far, Far - 1, RowLimit},  // 2^31 × (1 - 2^-63): rounds up
      {-RowLimit, RowLimit, -Far, Far, -Far + 1, -RowLimit},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(JoinRow(Case.Y0, Case.Y1, Case.C, Case.C2, Case.K), Case.Expected)
        << "from " << Case.Y0 << " at " << Case.C << " to " << Case.Y1 << " at " << Case.C2
        << ", column " << Case.K;
}

TEST(ChartMathTimeColumn, FloorOfTheExactQuotient) {
  struct TCase {
    std::int64_t T, From, To;
    int Width;
    std::int64_t Expected;
  };
  const TCase Cases[] = {
      {0, 0, 300, 30, 0},
      {9, 0, 300, 30, 0},
      {10, 0, 300, 30, 1},
      {299, 0, 300, 30, 29},
      {300, 0, 300, 30, 30},
      {-1, 0, 300, 30, -1},  // before the view: the floor, not the truncation
      {-10, 0, 300, 30, -1},
      {-11, 0, 300, 30, -2},
      {5, 0, 7, 3, 2},  // 15 / 7
      // The whole range of times: products of 74 bits.
      {0, LLONG_MIN, LLONG_MAX, 1000, 500},
      {-8640000000000000000, LLONG_MIN, LLONG_MAX, 1000, 31},
      {LLONG_MAX - 1, LLONG_MIN, LLONG_MAX, 1000, 999},
      {LLONG_MIN, LLONG_MAX - 10, LLONG_MAX, 10, -Far},  // kept within 2^62
      {LLONG_MAX, LLONG_MIN, LLONG_MIN + 1, INT_MAX, Far},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TimeColumn(Case.T, Case.From, Case.To, Case.Width), Case.Expected)
        << Case.T << " in [" << Case.From << ", " << Case.To << ") over " << Case.Width;
}

TEST(ChartMathAutoRange, MarginsAndFlatSeries) {
  struct TCase {
    double Min, Max, Lo, Hi;
  };
  const TCase Cases[] = {
      {0, 10, -0.5, 10.5},     {-3, 1, -3.2, 1.2},       {5, 5, 4, 6},
      {-5, -5, -6, -4},        {250, 250, 150, 350},     {0.003, 0.003, 0.002, 0.004},
      {1e-6, 1e-6, 0, 2e-6},   {3e20, 3e20, 2e20, 4e20}, {0, 0, -1, 1},
      {1e-320, 1e-320, -1, 1},  // below 10^-300: as zero
      {2, 1, -1, 1},            // no reading
      {NaN, 1, -1, 1},
  };
  for (const TCase& Case : Cases) {
    const TValueRange Range = AutoRange(Case.Min, Case.Max);
    EXPECT_EQ(Range.Lo, Case.Lo) << Case.Min << " to " << Case.Max;
    EXPECT_EQ(Range.Hi, Case.Hi) << Case.Min << " to " << Case.Max;
  }
  // Extremes still give a range a row can be worked out over, holding the values it can.
  const double Limit = DBL_MAX / 4;
  const double Extremes[][2] = {{-Inf, Inf},     {-DBL_MAX, DBL_MAX}, {DBL_MAX, DBL_MAX},
                                {-Inf, -Inf},    {1, 1 + 0x1p-52},    {1e300, 1e300},
                                {-Limit, Limit}, {0, DBL_MIN}};
  for (const auto& [Min, Max] : Extremes) {
    const TValueRange Range = AutoRange(Min, Max);
    EXPECT_TRUE(Range.Lo < Range.Hi && std::isfinite(Range.Hi - Range.Lo)) << Min << " " << Max;
    EXPECT_LE(Range.Lo, std::max(Min, -Limit)) << Min << " " << Max;
    EXPECT_GE(Range.Hi, std::min(Max, Limit)) << Min << " " << Max;
  }
}

TEST(ChartMathValueTicks, StepsAndTexts) {
  struct TCase {
    double Lo, Hi;
    int MaxTicks;
    const char* Separator;
    std::vector<std::string> Texts;
  };
  const TCase Cases[] = {
      {0, 10, 6, ".", {"0", "2", "4", "6", "8", "10"}},
      {0, 10, 5, ".", {"0", "5", "10"}},
      {-0.45, 0.45, 9, ".", {"-0.4", "-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3", "0.4"}},
      // 0.3 / 0.1 rounds below 3, yet 3 / 10 is the double 0.3 and so within the range.
      {0.1, 0.3, 3, ".", {"0.1", "0.2", "0.3"}},
      {0, 1, 3, ",", {"0,0", "0,5", "1,0"}},
      {-12.5, -9.5, 3, ".", {"-12", "-11", "-10"}},
      {3.3, 3.7, 1, ".", {"3.5"}},
      {1e20, 1.00000000000001e20, 2, ".", {"100000000000000000000", "100000000000001000000"}},
      {0, 5e20, 5, ".", {"0", "2e20", "4e20"}},
      {1.4e-15, 1.6e-15, 3, ".", {"1.4e-15", "1.5e-15", "1.6e-15"}},
      {0.11, 0.19, 0, ".", {}},
      {1, 1, 5, ".", {}},
      {NaN, 1, 5, ".", {}},
      {-DBL_MAX, DBL_MAX, 5, ".", {}},
  };
  for (const TCase& Case : Cases) {
    const std::vector<TValueTick> Ticks =
        ValueTicks(Case.Lo, Case.Hi, Case.MaxTicks, Case.Separator);
    std::vector<std::string> Texts;
    for (const TValueTick& Tick : Ticks) {
      Texts.push_back(Tick.Text);
      EXPECT_TRUE(Tick.Value >= Case.Lo && Tick.Value <= Case.Hi) << Tick.Text;
    }
    EXPECT_EQ(Texts, Case.Texts) << "[" << Case.Lo << ", " << Case.Hi << "], " << Case.MaxTicks;
  }
  // The values are the decimals themselves, not sums of steps.
  const std::vector<TValueTick> Ticks = ValueTicks(0, 1, 10);
  ASSERT_EQ(Ticks.size(), 6u);
  EXPECT_EQ(Ticks[3].Value, 0.6);
  EXPECT_EQ(Ticks[5].Value, 1.0);
}

std::vector<std::string> TextsOf(const std::vector<TTimeTick>& Ticks) {
  std::vector<std::string> Texts;
  for (const TTimeTick& Tick : Ticks) Texts.push_back(Tick.Text);
  return Texts;
}

TEST(ChartMathTimeTicks, ColumnsAndElapsedTexts) {
  // 60 s over 600 columns, ticks 50 columns or more from each other: 5 s is 50 columns, exactly
  // enough.
  std::vector<TTimeTick> Ticks = TimeTicks(0, 60 * Second, 600, 50);
  ASSERT_EQ(Ticks.size(), 12u);
  for (size_t I = 0; I < Ticks.size(); ++I) {
    EXPECT_EQ(Ticks[I].TimeUs, static_cast<std::int64_t>(I) * 5 * Second);
    EXPECT_EQ(Ticks[I].Column, static_cast<int>(I) * 50);
  }
  EXPECT_EQ(Ticks[0].Text, "0:00");
  EXPECT_EQ(Ticks[11].Text, "0:55");

  // The view moved by 2.5 s: the ticks stay on their times and move with the data.
  Ticks = TimeTicks(2500000, 62500000, 600, 50);
  ASSERT_EQ(Ticks.size(), 12u);
  EXPECT_EQ(Ticks[0].TimeUs, 5 * Second);
  EXPECT_EQ(Ticks[0].Column, 25);
  EXPECT_EQ(Ticks[11].Text, "1:00");
  EXPECT_EQ(Ticks[11].Column, 575);

  // Elapsed from an origin, before it and past an hour.
  EXPECT_EQ(TextsOf(TimeTicks(0, 12 * Second, 120, 50, {tkElapsed, 1200000, 0})),
            (std::vector<std::string>{"0:00", "0:05", "0:10"}));
  EXPECT_EQ(TimeTicks(0, 12 * Second, 120, 50, {tkElapsed, 1200000, 0})[0].Column, 12);
  EXPECT_EQ(TextsOf(TimeTicks(-10 * Second, 5 * Second, 150, 50)),
            (std::vector<std::string>{"-0:10", "-0:05", "0:00"}));
  EXPECT_EQ(TextsOf(TimeTicks(3590 * Second, 3605 * Second, 150, 50)),
            (std::vector<std::string>{"59:50", "59:55", "1:00:00"}));

  // Wall clock: a caller's clock 6.5 s behind local midnight, the day before it included.
  EXPECT_EQ(TextsOf(TimeTicks(0, 20 * Second, 200, 40, {tkWallClock, 0, -6500})),
            (std::vector<std::string>{"23:59:55", "00:00:00", "00:00:05", "00:00:10"}));
  EXPECT_EQ(TimeTicks(0, 20 * Second, 200, 40, {tkWallClock, 0, -6500})[0].TimeUs, 1500000);

  EXPECT_TRUE(TimeTicks(0, 60 * Second, 0, 50).empty());
  EXPECT_TRUE(TimeTicks(5, 5, 600, 50).empty());
}

TEST(ChartMathTimeTicks, StepIsTheSmallestThatKeepsTheSpacing) {
  struct TCase {
    std::int64_t Span;
    int Width, MinSpacing;
    std::int64_t Step;
  };
  const std::int64_t Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;
  const TCase Cases[] = {
      {60 * Second, 1000, 10, Second}, {60 * Second, 1000, 1, Second},  // nothing below a second
      {10 * Minute, 1000, 60, Minute}, {Hour, 1000, 60, 5 * Minute},
      {Hour, 1000, 250, 15 * Minute},  {Day, 1000, 100, 3 * Hour},
      {7 * Day, 1000, 80, Day},        {400 * Day, 800, 100, 50 * Day},
  };
  for (const TCase& Case : Cases) {
    const std::vector<TTimeTick> Ticks = TimeTicks(0, Case.Span, Case.Width, Case.MinSpacing);
    ASSERT_GE(Ticks.size(), 2u) << Case.Span;
    EXPECT_EQ(Ticks[1].TimeUs - Ticks[0].TimeUs, Case.Step) << Case.Span;
    for (size_t I = 1; I < Ticks.size(); ++I)
      EXPECT_GE(Ticks[I].Column - Ticks[I - 1].Column, Case.MinSpacing) << Case.Span;
  }
  // The whole range of times, without a 128-bit type: a step of 50 000 days.
  const std::vector<TTimeTick> Ticks = TimeTicks(LLONG_MIN, LLONG_MAX, 1000, 100);
  ASSERT_EQ(Ticks.size(), 5u);
  EXPECT_EQ(Ticks[0].TimeUs, -8640000000000000000);
  EXPECT_EQ(Ticks[0].Column, 31);
  EXPECT_EQ(Ticks[2].TimeUs, 0);
  EXPECT_EQ(Ticks[2].Column, 500);
}

// WCAG's relative luminance of an sRGB colour.
double Luminance(TPixel Colour) {
  double Sum = 0;
  const double Weights[] = {0.0722, 0.7152, 0.2126};  // blue, green, red
  for (int Channel = 0; Channel < 3; ++Channel) {
    const double C = static_cast<double>((Colour >> (8 * Channel)) & 0xffu) / 255;
    Sum += Weights[Channel] * (C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4));
  }
  return Sum;
}

TEST(ChartMathPalette, OpaqueReadableOnWhiteAndDistinct) {
  const auto& Palette = TracePalette();
  for (size_t I = 0; I < Palette.size(); ++I) {
    EXPECT_EQ(Palette[I] >> 24, 0xffu) << I;
    EXPECT_GE(1.05 / (Luminance(Palette[I]) + 0.05), 3.0) << I;
    for (size_t J = 0; J < I; ++J) {
      int Distance = 0;  // the largest difference of one channel
      for (int Shift = 0; Shift < 24; Shift += 8)
        Distance = std::max(Distance, std::abs(static_cast<int>((Palette[I] >> Shift) & 0xffu) -
                                               static_cast<int>((Palette[J] >> Shift) & 0xffu)));
      EXPECT_GE(Distance, 64) << I << " and " << J;
    }
  }
}

}  // namespace
