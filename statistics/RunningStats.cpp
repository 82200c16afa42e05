#include "RunningStats.h"

#include <utility>

namespace {

constexpr double Undefined = TStatsFigures::Undefined;

}  // namespace

void TRunningStats::Merge(const TRunningStats& Other) {
  FUnwritten += Other.FUnwritten;
  FNonFinite += Other.FNonFinite;
  if (Other.FCount == 0) return;
  if (FCount == 0) {
    FCount = Other.FCount;
    FMean = Other.FMean;
    FSquares = Other.FSquares;
    FMin = Other.FMin;
    FMax = Other.FMax;
    FLast = Other.FLast;
    return;
  }
  // Chan, Golub and LeVeque: the squares about each part's mean, plus the spread of the means.
  const double CountA = static_cast<double>(FCount);
  const double CountB = static_cast<double>(Other.FCount);
  const double Total = CountA + CountB;
  const double Delta = Other.FMean - FMean;
  FMean += Delta * (CountB / Total);
  FSquares += Other.FSquares + Delta * Delta * (CountA * (CountB / Total));
  FCount += Other.FCount;
  FMin = std::min(FMin, Other.FMin);
  FMax = std::max(FMax, Other.FMax);
  FLast = Other.FLast;
}

double TRunningStats::Min() const { return FCount == 0 ? Undefined : FMin; }
double TRunningStats::Max() const { return FCount == 0 ? Undefined : FMax; }
double TRunningStats::Mean() const { return FCount == 0 ? Undefined : FMean; }
double TRunningStats::Last() const { return FCount == 0 ? Undefined : FLast; }

double TRunningStats::PopulationVariance() const {
  return FCount == 0 ? Undefined : FSquares / static_cast<double>(FCount);
}

double TRunningStats::SampleVariance() const {
  return FCount < 2 ? Undefined : FSquares / static_cast<double>(FCount - 1);
}

double TRunningStats::PopulationStdDev() const { return std::sqrt(PopulationVariance()); }
double TRunningStats::SampleStdDev() const { return std::sqrt(SampleVariance()); }

TStatsFigures TRunningStats::InUnit(double Scale, double Offset) const {
  TStatsFigures Figures;
  Figures.Count = FCount;
  Figures.Unwritten = FUnwritten;
  Figures.NonFinite = FNonFinite;
  if (FCount == 0) return Figures;
  Figures.Min = Scale * FMin + Offset;
  Figures.Max = Scale * FMax + Offset;
  if (Scale < 0) std::swap(Figures.Min, Figures.Max);
  Figures.Mean = Scale * FMean + Offset;
  Figures.SampleStdDev = SampleStdDev() * std::fabs(Scale);
  Figures.PopulationStdDev = PopulationStdDev() * std::fabs(Scale);
  Figures.Last = Scale * FLast + Offset;
  return Figures;
}
