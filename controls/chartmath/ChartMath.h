// The strip chart's arithmetic, apart from any drawing: where a value falls among the rows, how
// a line between two scans steps across empty columns, which column a time falls in, the range
// an autoscaled trace shows, the ticks and label texts of both axes, and the traces' colours.
// Free of any GUI library; the chart control draws the texts where these put them. Every result
// is the same on every machine: plain double operations, each rounded on its own, and integer
// arithmetic where it must be exact. docs/chart-pixels.md gives the rules with examples.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A pixel of the chart's buffer: 0xffRRGGBB.
using TPixel = std::uint32_t;

constexpr TPixel ChartBackground = 0xffffffff;
constexpr TPixel ChartGridColour = 0xffe0e0e0;

// Rows are kept within [-RowLimit, RowLimit], far outside any chart, so that a value far off
// the range still gives an int and a line towards it keeps its slope on the chart.
constexpr int RowLimit = 1 << 30;

// Scale × Reading + Offset in double, the product rounded before the sum, as the channel table
// converts a reading to its unit.
double ChartValue(double Scale, double Offset, float Reading);

// The row of Value on a chart Height rows high whose bottom row shows Lo and top row Hi:
//   floor((Hi - Value) / (Hi - Lo) × (Height - 1) + 0.5),
// each operation rounded to double, then kept within [-RowLimit, RowLimit] (so +inf gives
// -RowLimit and -inf gives RowLimit). With Height 1 every row is 0. A NaN anywhere (a NaN value,
// a range that is not Lo < Hi with Hi - Lo finite) gives RowLimit.
int ValueRow(double Value, double Lo, double Hi, int Height);

// ValueRow of many values on one range, with its division done once: the value times the
// range's rows per unit gives the row but for the last bits of rounding, which move it only when
// the sum with 0.5 lies within a few units of the last place of a whole number. The margin taken
// is 2^-40 of the sum, a thousand times what the rounding can reach (under 9 units of 2^-53 of it,
// however the compiler keeps its intermediates: more precision only narrows it); inside it, and
// for every value the quick path does not cover (NaN, infinities, rows beyond 2^30, a chart of
// one row, a range that is not Lo < Hi), ValueRow itself gives the row.
class TValueRows {
 public:
  TValueRows(double Lo, double Hi, int Height)
      : FLo(Lo),
        FHi(Hi),
        FHeight(Height),
        FRowsPerUnit(static_cast<double>(Height - 1) / (Hi - Lo)),
        FQuick(Lo < Hi && Height > 1 && FRowsPerUnit > 1e-300 && FRowsPerUnit < 1e300) {}

  int operator()(double Value) const {
    const double Sum = (FHi - Value) * FRowsPerUnit + 0.5;
    if (FQuick && Sum > -Reach && Sum < Reach) {
      const auto Whole = static_cast<int>(Sum);  // towards zero
      const int Row = static_cast<double>(Whole) > Sum ? Whole - 1 : Whole;
      const double Fraction = Sum - static_cast<double>(Row);  // exact: both within 2^30
      const double Margin = (Sum < 0 ? 1 - Sum : 1 + Sum) * 0x1p-40;
      if (Fraction > Margin && Fraction < 1 - Margin) return Row;
    }
    return ValueRow(Value, FLo, FHi, FHeight);
  }

 private:
  static constexpr double Reach = 0x1p30;
  double FLo, FHi;
  int FHeight;
  double FRowsPerUnit;
  bool FQuick;
};

// The row at column K of the line from row Y0 at column C to row Y1 at column C2 (C < K <= C2,
// or K == C for Y0): Y0 + (Y1 - Y0) × (K - C) / (C2 - C) rounded to the nearest integer, halves
// away from zero, exactly. Rows within [-RowLimit, RowLimit], columns within [-2^62, 2^62].
std::int64_t JoinRow(std::int64_t Y0, std::int64_t Y1, std::int64_t C, std::int64_t C2,
                     std::int64_t K);

// The column of time T (µs) on a chart of Width columns over [From, To) (From < To):
// floor((T - From) × Width / (To - From)), exactly, also for T outside the view (a negative
// column before From), kept within [-2^62, 2^62]. The scan history puts a scan in the same
// column of its envelope.
std::int64_t TimeColumn(std::int64_t T, std::int64_t From, std::int64_t To, int Width);

struct TValueRange {
  double Lo = -1;
  double Hi = 1;
};

// The range an autoscaled trace shows for values from Min to Max (in the unit):
// - Min < Max: 5% of Max - Min added at each end (Lo = Min - (Max - Min) / 20, Hi likewise);
// - a flat series, Min == Max == V: V ± P with P the power of ten for which P <= |V| < 10 P
//   (5 gives [4, 6], 0.003 gives [0.002, 0.004], 250 gives [150, 350]); V ± 1 when |V| is below
//   10^-300, 0 included;
// - no reading (Min > Max, or a NaN): [-1, 1].
// Min and Max are first kept within ±DBL_MAX / 4 (infinities too), so Lo < Hi always holds with
// Lo, Hi and Hi - Lo finite.
TValueRange AutoRange(double Min, double Max);

struct TValueTick {
  double Value = 0;
  std::string Text;
};

// The ticks of the value axis over [Lo, Hi]: the multiples i × S of the smallest step
// S = m × 10^k (m 1, 2 or 5) that gives at most MaxTicks of them, from the bottom up. A tick's
// value is the double (i × m) / 10^-k (k < 0) or (i × m) × 10^k; its text is that decimal written
// exactly with max(0, -k) decimals and DecimalSeparator ("-0.5", "0.0", "2.5"), for
// -12 <= k <= 12; beyond, in the form "1.5e-15" / "2e20". None for MaxTicks < 1, an invalid
// range, or when no step from 10^-300 to 10^307 fits (one whose ticks lie 2^53 steps or more
// from 0 does not, since neighbouring ticks would no longer be distinct doubles).
std::vector<TValueTick> ValueTicks(double Lo, double Hi, int MaxTicks,
                                   std::string_view DecimalSeparator = ".");

enum TTimeLabelKind {
  tkElapsed,    // "m:ss" below an hour, else "h:mm:ss", from OriginUs; "-0:05" before it
  tkWallClock,  // "HH:MM:SS" of T + OffsetMs
};

struct TTimeLabels {
  TTimeLabelKind Kind = tkElapsed;
  std::int64_t OriginUs = 0;  // elapsed 0:00
  // Added to T (as ms) to give the local time since midnight of some day: the caller's clock's
  // distance from UTC and the time zone's offset, both the caller's business.
  std::int64_t OffsetMs = 0;
};

struct TTimeTick {
  std::int64_t TimeUs = 0;
  int Column = 0;  // TimeColumn(TimeUs, From, To, Width)
  std::string Text;
};

// The ticks of the time axis over [FromUs, ToUs) on Width columns: the smallest step of 1, 2, 5,
// 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, then 1, 2, 5 × 10^k days, whose ticks
// lie MinSpacingPx columns or more from each other (Step × Width >= MinSpacingPx × (To - From),
// exactly); then each time T in [From, To) whose label time (T - OriginUs, or T + OffsetMs × 1000)
// is a multiple of the step, so the ticks move with the data. None for an empty view or Width < 1.
std::vector<TTimeTick> TimeTicks(std::int64_t FromUs, std::int64_t ToUs, int Width,
                                 int MinSpacingPx, const TTimeLabels& Labels = {});

// Sixteen distinct colours, each at least 3:1 in contrast with the white background; trace N
// takes entry N % 16.
const std::array<TPixel, 16>& TracePalette();
