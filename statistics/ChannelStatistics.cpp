#include "ChannelStatistics.h"

void TChannelStatistics::Scan(const TScanFrame& Frame) {
  if (!Frame.Ok) {
    ++FFailedScans;
    return;
  }
  ++FScans;
  for (std::size_t Channel = 0; Channel < FChannels.size(); ++Channel)
    FChannels[Channel].Add(Frame.Readings[Channel], Frame.Written.Test(static_cast<int>(Channel)));
}

void TChannelStatistics::Reset() {
  for (TRunningStats& Stats : FChannels) Stats.Reset();
  FScans = 0;
  FFailedScans = 0;
}
