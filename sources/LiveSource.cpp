/*
 * The figures attach to the session on construction and the history sink only on the first
 * KeepHistory; the destructor detaches both, so the session must outlive this object.
 */
#include "LiveSource.h"

TLiveSource::TLiveSource(TScanSession& Session, TSessionClock& Clock)
    : FSession(Session), FClock(Clock) {
  FSession.Attach(FStatistics);
}

TLiveSource::~TLiveSource() {
  // Detaching has to happen here, since the members themselves are destroyed right after this
  // body.
  if (FHistorySink) FSession.Detach(*FHistorySink);
  FSession.Detach(FStatistics);
}

void TLiveSource::KeepHistory() {
  if (FHistory) return;
  FHistory = std::make_unique<TScanHistory>(TScanHistory::LiveChannels, TScanHistory::LiveScans);
  FHistorySink = std::make_unique<THistorySink>(*FHistory, FClock.Now());
  FSession.Attach(*FHistorySink);
}

void TLiveSource::Break() {
  if (FHistorySink) FHistorySink->Begin(0);
}

const std::array<int, ChannelCount>& TLiveSource::Columns() const {
  // Channel c is the history's column c.
  static const std::array<int, ChannelCount> Identity = [] {
    std::array<int, ChannelCount> Columns{};
    for (int C = 0; C < ChannelCount; ++C) Columns[static_cast<std::size_t>(C)] = C;
    return Columns;
  }();
  return Identity;
}
