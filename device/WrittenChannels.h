#pragma once
// Which channels of one scan the board wrote. The readout decides it once, from the preset the
// board left alone; everything after it asks this mask, never a reading's value, so a value
// that happens to equal the preset's number stays a value.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "ChannelRange.h"

class TWrittenChannels {
 public:
  static constexpr int Size = ChannelCount;

  // Every channel written, as a whole scan from the board usually is.
  static TWrittenChannels All() {
    TWrittenChannels Mask;
    Mask.SetAll();
    return Mask;
  }

  // False for a channel outside [0, Size).
  bool Test(int Channel) const {
    if (Channel < 0 || Channel >= Size) return false;
    const auto Bit = static_cast<unsigned>(Channel);
    return (FWords[Bit / 64] >> (Bit % 64) & 1u) != 0;
  }
  void Set(int Channel, bool Written = true) {
    if (Channel < 0 || Channel >= Size) return;
    const auto Bit = static_cast<unsigned>(Channel);
    const uint64_t One = uint64_t{1} << (Bit % 64);
    FWords[Bit / 64] = Written ? FWords[Bit / 64] | One : FWords[Bit / 64] & ~One;
  }
  void SetAll() { FWords.fill(~uint64_t{0}); }
  void Clear() { FWords.fill(0); }
  int Count() const {
    int Total = 0;
    for (const uint64_t Word : FWords) Total += std::popcount(Word);
    return Total;
  }
  // Channels [64 * Index, 64 * Index + 64), bit I for channel 64 * Index + I; Index below Words.
  static constexpr std::size_t Words = ChannelCount / 64;
  uint64_t Word(std::size_t Index) const { return FWords[Index]; }
  // Channels [First, First + 4), First a multiple of 4 below Size: bit I for channel First + I.
  // Lets a loop over four readings at a time ask once.
  unsigned Four(int First) const {
    const auto Bit = static_cast<unsigned>(First);
    return static_cast<unsigned>(FWords[Bit / 64] >> (Bit % 64)) & 15u;
  }

  friend bool operator==(const TWrittenChannels&, const TWrittenChannels&) = default;

 private:
  static_assert(ChannelCount % 64 == 0, "whole words of channels");
  std::array<uint64_t, Words> FWords{};
};
