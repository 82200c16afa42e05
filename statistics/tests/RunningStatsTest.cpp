#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "RunningStats.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Epsilon = std::numeric_limits<double>::epsilon();

// A series as the scans' masks give it: an empty entry is a reading the board left unwritten.
using TReadings = std::vector<std::optional<double>>;
constexpr std::optional<double> Unwritten;

// Readings 1, 2, 4, -1 among one unwritten and three non-finite ones: mean 1.5, squared
// deviations summing to 13.
const TReadings Mixed = {1.0, 2.0, Unwritten, NaN, 4.0, Inf, -Inf, -1.0};

TRunningStats Of(const TReadings& Readings) {
  TRunningStats Stats;
  // An unwritten reading's value is whatever the frame holds; only the flag may count.
  for (const std::optional<double>& Reading : Readings)
    Stats.Add(Reading.value_or(2.0), Reading.has_value());
  return Stats;
}

TEST(RunningStats, FiguresLeaveOutUnwrittenAndNonFiniteReadings) {
  const TRunningStats Stats = Of(Mixed);
  EXPECT_EQ(Stats.Count(), 4u);
  EXPECT_EQ(Stats.Unwritten(), 1u);
  EXPECT_EQ(Stats.NonFinite(), 3u);
  EXPECT_EQ(Stats.Min(), -1.0);
  EXPECT_EQ(Stats.Max(), 4.0);
  EXPECT_EQ(Stats.Mean(), 1.5);
  EXPECT_EQ(Stats.Last(), -1.0);
  EXPECT_DOUBLE_EQ(Stats.PopulationVariance(), 13.0 / 4.0);
  EXPECT_DOUBLE_EQ(Stats.SampleVariance(), 13.0 / 3.0);
  EXPECT_DOUBLE_EQ(Stats.PopulationStdDev(), std::sqrt(13.0 / 4.0));
  EXPECT_DOUBLE_EQ(Stats.SampleStdDev(), std::sqrt(13.0 / 3.0));
}

// 42 is the number of the board's preset, and a value like any other once written.
TEST(RunningStats, OnlyTheWrittenFlagMakesAReadingUnwritten) {
  TRunningStats Stats;
  Stats.Add(42.0, true);
  Stats.Add(42.0, false);
  Stats.Add(-42.0);
  Stats.AddUnwritten();
  Stats.Add(NaN, false);
  EXPECT_EQ(Stats.Count(), 2u);
  EXPECT_EQ(Stats.Unwritten(), 3u);
  EXPECT_EQ(Stats.NonFinite(), 0u);
  EXPECT_EQ(Stats.Max(), 42.0);
  EXPECT_EQ(Stats.Min(), -42.0);
  EXPECT_EQ(Stats.Last(), -42.0);
}

TEST(RunningStats, UndefinedFiguresAreNaN) {
  const TRunningStats None = Of({Unwritten, NaN});
  for (const double Figure : {None.Min(), None.Max(), None.Mean(), None.Last(),
                              None.PopulationStdDev(), None.SampleStdDev()})
    EXPECT_TRUE(std::isnan(Figure));
  const TStatsFigures Figures = None.Figures();
  EXPECT_EQ(Figures.Count, 0u);
  EXPECT_EQ(Figures.Unwritten, 1u);
  EXPECT_EQ(Figures.NonFinite, 1u);
  for (const double Figure : {Figures.Min, Figures.Max, Figures.Mean, Figures.Last,
                              Figures.PopulationStdDev, Figures.SampleStdDev})
    EXPECT_TRUE(std::isnan(Figure));

  // One reading has no sample deviation, and no spread about its own mean.
  const TRunningStats One = Of({-3.25});
  EXPECT_TRUE(std::isnan(One.SampleStdDev()));
  EXPECT_TRUE(std::isnan(One.Figures().SampleStdDev));
  EXPECT_EQ(One.PopulationStdDev(), 0.0);
  EXPECT_EQ(One.Mean(), -3.25);

  TRunningStats Cleared = Of(Mixed);
  Cleared.Reset();
  EXPECT_EQ(Cleared.Count(), 0u);
  EXPECT_EQ(Cleared.Unwritten(), 0u);
  EXPECT_EQ(Cleared.NonFinite(), 0u);
  EXPECT_TRUE(std::isnan(Cleared.Mean()));
  Cleared.Add(2.0);
  EXPECT_EQ(Cleared.Min(), 2.0);
  EXPECT_EQ(Cleared.PopulationStdDev(), 0.0);
}

// Readings near 10^6 with a spread near 10^-3: 10^6 + k / 1024 for k = 0, 1, 2, 3 in turn, each
// exact in a double. Mean 10^6 + 1.5 / 1024, population variance 1.25 / 1024^2, known exactly.
TEST(RunningStats, KeepsTheSpreadOfReadingsFarFromZero) {
  constexpr int Count = 4000;
  constexpr double Step = 1.0 / 1024.0;
  TRunningStats Stats;
  // The textbook sums, as a contrast: each step rounded to a double in memory.
  volatile double Sum = 0.0;
  volatile double SumOfSquares = 0.0;
  for (int Index = 0; Index < Count; ++Index) {
    const double Reading = 1e6 + (Index % 4) * Step;
    Stats.Add(Reading);
    Sum = Sum + Reading;
    SumOfSquares = SumOfSquares + Reading * Reading;
  }
  const double ExactMean = 1e6 + 1.5 * Step;
  const double ExactPopulation = std::sqrt(1.25) * Step;
  const double ExactSample = std::sqrt(1.25 * Count / (Count - 1.0)) * Step;

  const double NaiveMean = Sum / Count;
  const double NaiveVariance = SumOfSquares / Count - NaiveMean * NaiveMean;
  const double NaivePopulation = std::sqrt(std::fabs(NaiveVariance));
  EXPECT_GT(std::fabs(NaivePopulation - ExactPopulation), 0.5 * ExactPopulation)
      << "the textbook sums were expected to fail here: " << NaivePopulation;

  // The mean drifts by a few units of its last place; the deviations keep eight digits and
  // more where the textbook sums keep none.
  EXPECT_NEAR(Stats.Mean(), ExactMean, 1e-14 * ExactMean);
  EXPECT_NEAR(Stats.PopulationStdDev(), ExactPopulation, 1e-8 * ExactPopulation);
  EXPECT_NEAR(Stats.SampleStdDev(), ExactSample, 1e-8 * ExactSample);
}

// Distance in units of the last place of the larger.
double UlpsApart(double A, double B) {
  const double Scale = std::max(std::fabs(A), std::fabs(B));
  if (Scale == 0.0) return 0.0;
  return std::fabs(A - B) / (Scale * Epsilon);
}

TEST(RunningStats, MergedPartsMatchOnePassOverTheWhole) {
  // 300 readings spread over [-10, 10] about an offset, with unwritten and non-finite ones.
  TReadings Readings;
  uint32_t State = 12345;
  for (int Index = 0; Index < 300; ++Index) {
    State = State * 1664525u + 1013904223u;
    if (Index % 50 == 7) Readings.push_back(Unwritten);
    if (Index % 70 == 3) Readings.push_back(Index % 140 == 3 ? NaN : -Inf);
    Readings.push_back(3.0 + 20.0 * (State / 4294967296.0) - 10.0);
  }
  const TRunningStats Whole = Of(Readings);
  const int Size = static_cast<int>(Readings.size());

  // Where the readings are cut into parts; repeated or outer cuts make empty parts.
  const std::vector<std::vector<int>> Cuts = {
      {},         {0},       {Size},       {1},          {Size - 1},
      {Size / 2}, {37, 200}, {0, 0, Size}, {5, 5, 6, 6}, {10, 20, 30, 40, 50, 100, 250, 251}};
  for (const std::vector<int>& Cut : Cuts) {
    SCOPED_TRACE(::testing::PrintToString(Cut));
    TRunningStats Merged;
    int From = 0;
    std::vector<int> Ends = Cut;
    Ends.push_back(Size);
    for (const int To : Ends) {
      Merged.Merge(Of({Readings.begin() + From, Readings.begin() + To}));
      From = To;
    }
    EXPECT_EQ(Merged.Count(), Whole.Count());
    EXPECT_EQ(Merged.Unwritten(), Whole.Unwritten());
    EXPECT_EQ(Merged.NonFinite(), Whole.NonFinite());
    EXPECT_EQ(Merged.Min(), Whole.Min());
    EXPECT_EQ(Merged.Max(), Whole.Max());
    EXPECT_EQ(Merged.Last(), Whole.Last());
    EXPECT_LE(UlpsApart(Merged.Mean(), Whole.Mean()), 8.0);
    EXPECT_LE(UlpsApart(Merged.PopulationStdDev(), Whole.PopulationStdDev()), 8.0);
    EXPECT_LE(UlpsApart(Merged.SampleStdDev(), Whole.SampleStdDev()), 8.0);
  }
}

TEST(RunningStats, MergingNothingChangesNothingAndIntoNothingCopies) {
  const TRunningStats Part = Of(Mixed);
  TRunningStats Empty;
  Empty.Merge(Part);
  TRunningStats Same = Part;
  Same.Merge(TRunningStats());
  for (const TRunningStats& Stats : {Empty, Same}) {
    EXPECT_EQ(Stats.Count(), Part.Count());
    EXPECT_EQ(Stats.Mean(), Part.Mean());
    EXPECT_EQ(Stats.SampleStdDev(), Part.SampleStdDev());
    EXPECT_EQ(Stats.Last(), Part.Last());
    EXPECT_EQ(Stats.Unwritten(), Part.Unwritten());
  }
}

TEST(RunningStats, FiguresInAUnit) {
  // Readings 1, 2, 4, -1: population deviation sqrt(13/4), sample deviation sqrt(13/3).
  const TRunningStats Stats = Of(Mixed);
  struct TCase {
    double Scale, Offset;
    double Min, Max, Mean, Last;
  };
  const TCase Cases[] = {
      {1.0, 0.0, -1.0, 4.0, 1.5, -1.0},
      {100.0, -50.0, -150.0, 350.0, 100.0, -150.0},
      // A negative scale turns the greatest reading into the least figure.
      {-2.0, 5.0, -3.0, 7.0, 2.0, 7.0},
      {-0.5, 0.0, -2.0, 0.5, -0.75, 0.5},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Scale << " x V + " << Case.Offset);
    const TStatsFigures Figures = Stats.InUnit(Case.Scale, Case.Offset);
    EXPECT_EQ(Figures.Count, 4u);
    EXPECT_EQ(Figures.Unwritten, 1u);
    EXPECT_EQ(Figures.NonFinite, 3u);
    EXPECT_DOUBLE_EQ(Figures.Min, Case.Min);
    EXPECT_DOUBLE_EQ(Figures.Max, Case.Max);
    EXPECT_DOUBLE_EQ(Figures.Mean, Case.Mean);
    EXPECT_DOUBLE_EQ(Figures.Last, Case.Last);
    EXPECT_DOUBLE_EQ(Figures.PopulationStdDev, std::fabs(Case.Scale) * std::sqrt(13.0 / 4.0));
    EXPECT_DOUBLE_EQ(Figures.SampleStdDev, std::fabs(Case.Scale) * std::sqrt(13.0 / 3.0));
  }
}

}  // namespace
