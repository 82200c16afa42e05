#include "ChannelStatistics.h"

void TChannelStatistics::Scan(const TScanFrame& Frame) {
  if (!Frame.Ok) {
    ++FFailedScans;
    return;
  }
  ++FScans;
  // A word of the mask at a time: one shift a channel, as cheap as the reading's own test.
  for (std::size_t Word = 0; Word < TWrittenChannels::Words; ++Word) {
    uint64_t Bits = Frame.Written.Word(Word);
    for (std::size_t Channel = Word * 64; Channel < Word * 64 + 64; ++Channel, Bits >>= 1)
      FChannels[Channel].Add(Frame.Readings[Channel], (Bits & 1u) != 0);
  }
}

void TChannelStatistics::Reset() {
  for (TRunningStats& Stats : FChannels) Stats.Reset();
  FScans = 0;
  FFailedScans = 0;
}
