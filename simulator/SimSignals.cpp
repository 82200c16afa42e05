/*
 * Computes the simulated readings in two independent ways. SimRampReading is a pure function of
 * step, scan and channel, while TSimSignals draws a waveform for each channel once and then
 * samples it at the given time, adding noise from the same engine. The order of the draws is
 * therefore part of the result.
 */
#include "SimSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double NoiseFraction = 0.004;
constexpr double ConverterSteps = 65536.0;

}  // namespace

double SimRampReading(double Step, uint64_t Scan, std::size_t Channel) {
  // The library builds with -ffp-contract=off: the product is rounded before the sum.
  const double Along = static_cast<double>(Scan) * Step;
  const double X = Along + static_cast<double>(Channel) * 0.5;
  double R = std::fmod(X, 20.0);
  // fmod keeps the sign of X. With Step -0.5, scan 41 and channel 0, X is -20.5 and R is -0.5,
  // which becomes 19.5 and reads 9.5.
  if (R < 0) R += 20.0;
  return R - 10.0;
}

TSimSignals::TSimSignals() : FEngine(SimSeed), FWaves{} {
  std::uniform_real_distribution<double> Unit(0.0, 1.0);
  for (std::size_t Channel = 0; Channel < FWaves.size(); ++Channel) {
    TWave& Wave = FWaves[Channel];
    // Mostly moving channels, with every fourth one holding a steady level.
    Wave.Kind = Channel % 4 == 3 ? wkLevel : (Channel % 4 == 1 ? wkRamp : wkSine);
    Wave.Period = 2.0 + 10.0 * Unit(FEngine);
    Wave.Phase = Unit(FEngine);
    Wave.Level = 0.1 + 0.8 * Unit(FEngine);
    // Swing stays below 0.45, so a sine keeps between 0.05 and 0.95 of the range and the noise
    // does not reach the clamp.
    Wave.Swing = 0.15 + 0.3 * Unit(FEngine);
  }
}

double TSimSignals::Fraction(const TWave& Wave, double Seconds) {
  const double Cycle = Seconds / Wave.Period + Wave.Phase;
  switch (Wave.Kind) {
    case wkSine:
      return 0.5 + Wave.Swing * std::sin(2.0 * std::numbers::pi * Cycle);
    case wkRamp:
      return 0.1 + 0.8 * (Cycle - std::floor(Cycle));
    case wkLevel:
      return Wave.Level;
  }
  return 0.5;
}

void TSimSignals::Fill(double Seconds, const std::array<TChannelRange, ChannelCount>& Ranges,
                       double* Readings) {
  std::uniform_real_distribution<double> Noise(-NoiseFraction, NoiseFraction);
  for (std::size_t Channel = 0; Channel < FWaves.size(); ++Channel) {
    // Ranges are in millivolts, readings in volts.
    const double Low = Ranges[Channel].Min / 1000.0;
    const double High = Ranges[Channel].Max / 1000.0;
    const double Span = High - Low;
    const double Fraction01 =
        std::clamp(Fraction(FWaves[Channel], Seconds) + Noise(FEngine), 0.0, 1.0);
    const double Step = std::round(Fraction01 * ConverterSteps);
    Readings[Channel] = std::min(High, Low + Step * (Span / ConverterSteps));
  }
}
