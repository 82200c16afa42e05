#pragma once
// Feeds a scan history from a scan session: every frame becomes one scan, a failed one a scan of
// gaps, so the chart shows where scanning went on without readings. The first frame after Begin
// (the sink attached, a run started again) starts a new run.

#include <chrono>

#include "ScanHistory.h"
#include "ScanSink.h"

class THistorySink final : public TScanSink {
 public:
  // Scan times are microseconds of the steady clock since Origin.
  explicit THistorySink(TScanHistory& History, std::chrono::steady_clock::time_point Origin =
                                                   std::chrono::steady_clock::now())
      : FHistory(History), FOrigin(Origin) {}

  void Begin(uint64_t NextIndex) override;
  void Scan(const TScanFrame& Frame) override;

 private:
  TScanHistory& FHistory;
  std::chrono::steady_clock::time_point FOrigin;
  bool FBreak = true;
};
