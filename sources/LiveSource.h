#pragma once
// The board's own scans as a source: the channel table they are shown with, the running
// figures of every channel, and the history of the newest scans for the chart, which the
// session feeds from the first time it is asked for on, its times on the session's clock.

#include <memory>

#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "HistorySink.h"
#include "ScanHistory.h"
#include "ScanSession.h"
#include "ScanSource.h"
#include "SessionClock.h"

class TLiveSource final : public TScanSource {
 public:
  // The statistics join the session at once.
  TLiveSource(TScanSession& Session, TSessionClock& Clock);
  // Leaves the session.
  ~TLiveSource() override;
  TLiveSource(const TLiveSource&) = delete;
  TLiveSource& operator=(const TLiveSource&) = delete;

  // From now on the history keeps every scan, its times counted from now; again: nothing.
  void KeepHistory();
  void SetTable(const TChannelTable& Table) { FTable = Table; }
  // The next scan starts a new run in the history, not joined to the one before (a run
  // started or stopped).
  void Break();
  // Forgets every channel's figures.
  void ResetStatistics() { FStatistics.Reset(); }
  TChannelStatistics& LiveStatistics() { return FStatistics; }

  const TScanHistory* History() const override { return FHistory.get(); }
  const TChannelTable& Table() const override { return FTable; }
  const std::array<int, ChannelCount>& Columns() const override;
  int64_t OriginUs() const override { return 0; }
  const TChannelStatistics& Statistics() const override { return FStatistics; }
  bool Complete() const override { return false; }
  std::string Caption() const override { return {}; }

 private:
  TScanSession& FSession;
  TSessionClock& FClock;
  TChannelTable FTable;
  TChannelStatistics FStatistics;
  std::unique_ptr<TScanHistory> FHistory;
  std::unique_ptr<THistorySink> FHistorySink;
};
