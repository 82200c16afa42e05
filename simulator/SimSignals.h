#pragma once
// Live signals of the simulated board: each channel its own waveform (slow sine, ramp or
// steady level) with a little noise, quantised like a 16-bit converter and kept within the
// channel's range. Reproducible: the waveforms and the noise come from one engine seeded
// with SimSeed that every scan advances, so a fresh board given the same sequence of scans at
// the same times gives the same readings; one scan more or less changes all that follow.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

#include "ChannelRange.h"

constexpr uint32_t SimSeed = 0x8059u;

// The scripted ramp's reading of Channel at the board's Scan-th fast scan, in volts:
//   X = Scan × Step + Channel × 0.5, R = X mod 20 (fmod, plus 20 when negative), R - 10,
// each operation rounded to double on its own, so it lies in [-10, 10] and is the same on every
// machine. Channels sit half a volt apart, so neighbouring traces never coincide.
double SimRampReading(double Step, uint64_t Scan, std::size_t Channel);

enum TSimWaveKind { wkSine, wkRamp, wkLevel };

class TSimSignals {
 public:
  TSimSignals();

  // Readings in volts at Seconds since the board was attached.
  void Fill(double Seconds, const std::array<TChannelRange, ChannelCount>& Ranges,
            double* Readings);

 private:
  struct TWave {
    TSimWaveKind Kind;
    double Period;  // seconds
    double Phase;   // fraction of a period
    double Level;   // fraction of the range
    double Swing;   // fraction of the range
  };

  static double Fraction(const TWave& Wave, double Seconds);

  std::mt19937 FEngine;
  std::array<TWave, ChannelCount> FWaves;
};
