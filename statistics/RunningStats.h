#pragma once
// Running figures of one series of readings in volts: Welford's update, so readings far from
// zero with a small spread keep their standard deviation, and Chan's combination of partial
// results. Unwritten readings (the caller says which, from the scan's mask) and readings that
// are not finite are counted and otherwise left out of every figure.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// One series' figures, in volts or in a channel's unit. An undefined figure is NaN: every one
// but the counts when no reading entered, the sample standard deviation below two.
struct TStatsFigures {
  static constexpr double Undefined = std::numeric_limits<double>::quiet_NaN();

  uint64_t Count = 0;  // readings that entered the figures
  double Min = Undefined;
  double Max = Undefined;
  double Mean = Undefined;
  double SampleStdDev = Undefined;      // divided by Count - 1
  double PopulationStdDev = Undefined;  // divided by Count
  double Last = Undefined;              // the newest reading that entered the figures
  uint64_t Unwritten = 0;               // readings the board did not write
  uint64_t NonFinite = 0;               // NaN and the infinities
};

class TRunningStats {
 public:
  // Inline: the channel statistics make 128 of these per scan. Written false counts a reading
  // the board left unwritten, whatever its value.
  void Add(double Reading, bool Written) {
    if (!Written) {
      AddUnwritten();
      return;
    }
    Add(Reading);
  }
  void AddUnwritten() { ++FUnwritten; }
  // A written reading, any value: a recording's 42 kPa is one like the others.
  void Add(double Reading) {
    if (!std::isfinite(Reading)) {
      ++FNonFinite;
      return;
    }
    FLast = Reading;
    if (FCount++ == 0) {
      FMean = FMin = FMax = Reading;
      return;
    }
    // The new mean lies between the old one and the reading, so the term added is never
    // negative.
    const double Delta = Reading - FMean;
    FMean += Delta / static_cast<double>(FCount);
    FSquares += Delta * (Reading - FMean);
    FMin = std::min(FMin, Reading);
    FMax = std::max(FMax, Reading);
  }
  // As if this series' readings had been followed by Other's.
  void Merge(const TRunningStats& Other);
  void Reset() { *this = TRunningStats(); }

  uint64_t Count() const { return FCount; }
  // NaN when Count() is 0.
  double Min() const;
  double Max() const;
  double Mean() const;
  double Last() const;
  double PopulationVariance() const;  // NaN when Count() is 0
  double SampleVariance() const;      // NaN when Count() < 2
  double PopulationStdDev() const;
  double SampleStdDev() const;
  uint64_t Unwritten() const { return FUnwritten; }
  uint64_t NonFinite() const { return FNonFinite; }

  // The figures in volts.
  TStatsFigures Figures() const { return InUnit(1.0, 0.0); }
  // The figures in a unit that is Scale × volts + Offset (Scale not 0): a negative scale swaps
  // the least and the greatest, and the deviations scale by |Scale|.
  TStatsFigures InUnit(double Scale, double Offset) const;

 private:
  uint64_t FCount = 0;
  double FMean = 0.0;
  double FSquares = 0.0;  // sum of squared deviations from the mean
  double FMin = 0.0;
  double FMax = 0.0;
  double FLast = 0.0;
  uint64_t FUnwritten = 0;
  uint64_t FNonFinite = 0;
};
