// Readings as a board delivers them, shared by the benchmarks that compare against each other:
// a 16-bit converter's steps on 0..2 V and -10..10 V, and one channel left unwritten (NaN in
// the readings, as ReadReadings leaves it, and its bit clear in BoardWritten()).
#pragma once

#include <array>
#include <cstddef>

#include <limits>

#include "ScanReadout.h"

constexpr std::size_t BoardUnwrittenChannel = 77;

inline std::array<double, ChannelCount> BoardReadings() {
  std::array<double, ChannelCount> Readings{};
  for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel) {
    const double Step = static_cast<double>((Channel * 40503u + 12345u) % 65536u);
    Readings[Channel] = Channel < 8 ? Step * (2.0 / 65536.0) : -10.0 + Step * (20.0 / 65536.0);
  }
  Readings[BoardUnwrittenChannel] = std::numeric_limits<double>::quiet_NaN();
  return Readings;
}

inline TWrittenChannels BoardWritten() {
  TWrittenChannels Written = TWrittenChannels::All();
  Written.Set(static_cast<int>(BoardUnwrittenChannel), false);
  return Written;
}
