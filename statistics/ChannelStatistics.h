#pragma once
// Running figures of every channel, fed as a sink of the scan session. Each successful scan
// adds one reading per channel; a failed scan adds none and is counted on its own. An update
// allocates nothing.
//
// Not thread-safe and needs no lock: it is fed and read on the session's thread (the window's
// UI thread, the recorder's main thread).

#include <array>
#include <cstdint>

#include "RunningStats.h"
#include "ScanSink.h"

class TChannelStatistics final : public TScanSink {
 public:
  void Scan(const TScanFrame& Frame) override;
  // Forgets every reading and scan.
  void Reset();
  // Puts figures made elsewhere (a recording read back) in a channel's place.
  void Set(int Channel, const TRunningStats& Stats) { FChannels[Channel] = Stats; }

  // Channel in [0, ChannelCount).
  const TRunningStats& Channel(int Channel) const { return FChannels[Channel]; }
  // Successful scans added, and failed scans seen.
  uint64_t Scans() const { return FScans; }
  uint64_t FailedScans() const { return FFailedScans; }

 private:
  std::array<TRunningStats, ChannelCount> FChannels{};
  uint64_t FScans = 0;
  uint64_t FFailedScans = 0;
};
