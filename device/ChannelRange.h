#pragma once
// Channel count and the decoding of a configuration range code into a bar range. Shared by
// the program and the simulated board, which must agree on what a code means.

#include <cstdint>

constexpr int ChannelCount = 128;

// Bounds of a channel's bar, in thousandths of a volt.
struct TChannelRange {
  int32_t Min;
  int32_t Max;
  friend bool operator==(const TChannelRange&, const TChannelRange&) = default;
};

// Only the low three bits count: bit 0 makes the range bipolar, a clear bit 1 doubles the
// span and a clear bit 2 multiplies it by five (codes 0..7 span 10, 10, 5, 5, 2, 2, 1, 1 V).
TChannelRange RangeForCode(uint8_t Code);
