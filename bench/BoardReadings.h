// Readings as a board delivers them, shared by the benchmarks that compare against each other:
// a 16-bit converter's steps on 0..2 V and -10..10 V, and one channel left unwritten.
#pragma once

#include <array>
#include <cstddef>

#include "ScanReadout.h"

inline std::array<double, ChannelCount> BoardReadings() {
  std::array<double, ChannelCount> Readings{};
  for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel) {
    const double Step = static_cast<double>((Channel * 40503u + 12345u) % 65536u);
    Readings[Channel] = Channel < 8 ? Step * (2.0 / 65536.0) : -10.0 + Step * (20.0 / 65536.0);
  }
  Readings[77] = ScanSentinel;
  return Readings;
}
